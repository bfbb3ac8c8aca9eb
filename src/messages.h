// Every text that the run prints, by its name: the texts themselves, and
// what each kind of text holds, are in messages.cpp.
#ifndef TARVIX_MESSAGES_H_
#define TARVIX_MESSAGES_H_

// The help.
extern const char msg_banner[];
// A const at namespace scope stays private to its own source file unless it is declared extern, so
// the definitions in messages.cpp need these declarations, or an extern of their own, for the
// other files to link. The number of pointers is unknown here too: sizeof cannot be taken, and a
// loop can stop only at the nullptr.
extern const char *const msg_usage[];  // its paragraphs, up to a nullptr
extern const char msg_example[];
extern const char msg_licence[];
extern const char msg_listhelp[];

// The command line.
extern const char msg_unknownoption[];
extern const char msg_novalue[];
extern const char msg_runonvalue[];
extern const char msg_twonames[];
extern const char msg_quotes[];
extern const char msg_noname[];
extern const char msg_listnamed[];
extern const char msg_twomodes[];
extern const char msg_unknowncodepage[];

// Finding and opening the table.
extern const char msg_notable[];
extern const char msg_twotables[];
extern const char msg_folderunread[];
extern const char msg_notopened[];
extern const char msg_readonly[];
extern const char msg_notourlink[];
extern const char msg_unseenlink[];
extern const char msg_manynames[];
extern const char msg_tablenotfile[];
extern const char msg_waiting[];

// The list.
extern const char msg_nolist[];
extern const char msg_listastext[];
extern const char msg_listdevice[];
extern const char msg_unread[];
extern const char msg_nocount[];
// Shown by the dry run and the removal when readcount gives zero or less; the addition returns
// false there without showing it.
extern const char msg_noicons[];
extern const char msg_toomanyasked[];
extern const char msg_toolong[];
extern const char msg_badutf8[];
extern const char msg_badutf16[];
extern const char msg_nul[];
extern const char msg_utf16nomark[];
extern const char msg_listends[];

// A journal that an earlier run left.
extern const char msg_wasputback[];
extern const char msg_wasfinished[];
extern const char msg_wouldfinish[];
extern const char msg_wouldremove[];
extern const char msg_wouldputback[];
extern const char msg_wouldleavealone[];
extern const char msg_leftalone[];
extern const char msg_wouldreplaced[];
extern const char msg_replaced[];
extern const char msg_safetyfile[];
extern const char msg_undecided[];
extern const char msg_twojournals[];
extern const char msg_journalfolderunread[];
extern const char msg_journalnotfile[];
extern const char msg_journalnotours[];
extern const char msg_journalforeign[];
extern const char msg_journalbeside[];
extern const char msg_journalother[];
extern const char msg_journalunsure[];
extern const char msg_journalinvalid[];
extern const char msg_noputback[];
extern const char msg_notremoved[];

// The table under the lock.
extern const char msg_tooshort[];
extern const char msg_badcount[];
extern const char msg_cutshort[];
extern const char msg_pastlimit[];
// Takes the table's count as an int, its plural, the list's count as a long, then the list's name.
// The removal ends with it before comparing a record: 5 icons cannot be the last of 3.
extern const char msg_fewer[];
// Takes the list's name and the number, counted from 1, of the icon that differs. It is shown
// first; the fail that follows ends the run.
extern const char msg_enddiffers[];
// Follows msg_enddiffers only where readraw was true for at least one icon of the list.
extern const char msg_samecodepage[];

// Writing.
extern const char msg_journalunwritten[];
extern const char msg_noroom[];
extern const char msg_writeprotected[];
extern const char msg_nocut[];
extern const char msg_notupdated[];
extern const char msg_changedwhile[];
extern const char msg_changedremoval[];

// What became of the table.
extern const char msg_unchanged[];
extern const char msg_asbefore[];
extern const char msg_damaged[];
extern const char msg_interrupted[];
extern const char msg_unfinished[];
extern const char msg_cutignored[];
// For a removal's commit_cutignored, which leaves with status 2 once the table is closed; an
// addition sends that outcome to failupdate.
extern const char msg_finishignored[];
extern const char msg_added[];
extern const char msg_takeback[];
extern const char msg_codepageword[];
extern const char msg_addcommand[];
extern const char msg_removed[];
extern const char msg_journalleft[];
extern const char msg_unlooked[];
// Takes the present count as an int, its plural, and the count after the addition as a long: 40
// icons and a list of 3 give 40 and 43.
extern const char msg_wouldhold[];
// Takes the same three, the last one lowered: 40 icons and a list of 3 give 40 and 37.
extern const char msg_wouldholdwithout[];
// Its last value is the table's length, which listtable casts from long long to long.
extern const char msg_holds[];
extern const char msg_outputlost[];
extern const char msg_updatedanyway[];

// The preview (preview.cpp), which lays out its lines itself: no line
// ends here.
extern const char msg_iconlines[];
extern const char msg_icon[];
extern const char msg_bitmapfield[];
extern const char msg_macrofield[];
extern const char msg_descfield[];
extern const char msg_files[];
extern const char msg_filefound[];
extern const char msg_filemissing[];
extern const char msg_filenotbmp[];
extern const char msg_filelongname[];
extern const char msg_fileunlooked[];
extern const char msg_amiprofield[];
extern const char msg_consolefield[];

#endif  // TARVIX_MESSAGES_H_
