// Every text that the run prints, each once, as a format of output.h: a
// system's own words in braces, {tarvix -r|TARVIX /R}, the dash's first.
// Each text is whole lines, its last line end included, but where it says
// otherwise; every line fits 79 columns with the longest arguments that it
// can be given. In the order of a run. Some texts live beside what they
// belong to instead: the options' help, in the options' table
// (options.cpp); the judge's findings, in its table of findings
// (judge.cpp); the console's prompt of a screenful, in the platform files;
// and TARVIX.COM's messages before it runs (dos/crt0.S).
#include "messages.h"

// The help: its paragraphs, each kept on one screen where the output is
// paged; the usage screen is of several.
// TARVIX_VERSION is the project's version, its major and minor numbers,
// which CMakeLists.txt gives the build.
const char msg_banner[] = "Tarvix v" TARVIX_VERSION " by Velderan\n";
const char *const msg_usage[] = {
    "Add ready-made smarticons to Ami Pro without using the built-in editor.\n"
    "\n",
    "Syntax:\n"
    "TARVIX filename\n"
    "\n",
    "The filename you specify is a list of all smarticons to be added. It should be\n"
    "a simple text file. The first line will contain the number of icons. After\n"
    "that you need three lines per icon:\n"
    "\n"
    "1. Icon bitmap file and path, such as c:\\amipro\\icons\\test.bmp\n"
    "2. Icon macro and path, such as c:\\amipro\\macros\\test.smm\n"
    "3. Icon description, such as Test icon\n"
    "\n",
    "Tarvix must be run from the main Ami Pro directory (usually c:\\amipro) to work\n"
    "properly.\n"
    "\n",
    nullptr};
const char msg_example[] =
    "Options may also follow the filename. Those with a slash are for Windows and\n"
    "DOS, where they work in any case of letters. For example,\n"
    "TARVIX -n LIST.TXT on a list of one icon shows:\n"
    "\n"
    "Icon 1 (lines 2 to 4):\n"
    "  bitmap:      c:\\amipro\\icons\\test.bmp\n"
    "  macro:       c:\\amipro\\macros\\test.smm\n"
    "  description: Test icon\n"
    "AMIICONS.TBL holds 10 icons; with this list it would hold 11.\n"
    "\n";
const char msg_licence[] =
    "Tarvix is free software under the ISC licence and asks for nothing in\n"
    "return. Questions, bug reports and offers of help go to the issue tracker\n"
    "of its source repository, tarvix, on the site that you got Tarvix from.\n";
const char msg_listhelp[] =
    "A list file is a text file and should look something like this:\n"
    "\n"
    "2\n"
    "c:\\amipro\\icons\\test.bmp\n"
    "c:\\amipro\\macros\\test.smm\n"
    "Test icon\n"
    "c:\\amipro\\icons\\myicon.bmp\n"
    "c:\\amipro\\macros\\myicon.smm!do(\"Hi.\")\n"
    "My icon that says \"hi\"\n"
    "\n"
    "Line 1 holds the number of icons, then each icon has three lines: its bitmap,\n"
    "its macro (and what to call in it, after a \"!\") and its description.\n"
    "You should not use blank lines to separate the icon information.\n";

// The command line.
const char msg_unknownoption[] =
    "Tarvix knows no option %s; {tarvix --help|TARVIX /?} lists the options.\n";
const char msg_novalue[] =
    "The option %s needs a value; {tarvix --help|TARVIX /?} lists the options.\n";
const char msg_runonvalue[] = "Did you mean {-c %s|/C:%s}?\n";
// What was wrong, below the usage screen, each given the last option read
// (for a second name, that name; for a name of the listing's, its option)
// and the list's name.
const char msg_twonames[] = "\nGive one filename; %s is a second one.\n";
const char msg_quotes[] = "A name with blanks goes in quotes: {tarvix|TARVIX} \"MY ICONS.LST\"\n";
const char msg_noname[] = "\n%s needs a list's filename after it.\n";
const char msg_listnamed[] = "\n%s takes no filename; {tarvix -r|TARVIX /R} %s takes a list back.\n";
const char msg_twomodes[] = "\nGive {-l|/L} or {-r|/R}, not both.\n";
const char msg_unknowncodepage[] =
    "Tarvix knows no code page %s; it knows 437, 850, 858 and 1252.\n";

// Finding and opening the table.
const char msg_notable[] =
    "Could not find AMIICONS.TBL.\n"
    "Make sure you are in the Ami Pro directory when you run this program.\n";
const char msg_twotables[] = "Found both %s and %s; cannot tell which one Ami Pro uses.\n";
const char msg_folderunread[] = "Could not read the folder: %s.\n";
const char msg_notopened[] = "Could not open %s: %s.\n";
const char msg_readonly[] =
    "Close Ami Pro; where the table is read-only, type {chmod u+w|attrib -r} %s.\n";
const char msg_notourlink[] =
    "%s is a link that belongs to %s, not to the user running\n"
    "Tarvix; Tarvix did not follow it.\n";
const char msg_unseenlink[] =
    "%s leads through a link where other users may write, and the system\n"
    "does not show whose link it is; Tarvix did not follow it. Run Tarvix in the\n"
    "folder of the table itself.\n";
const char msg_manynames[] =
    "AMIICONS.TBL has more than one name (hard links), and a run through one\n"
    "cannot see the safety file (TARVIX.JNL) of a run through another. Make it\n"
    "one file: copy it, then rename the copy to AMIICONS.TBL in its place.\n";
const char msg_tablenotfile[] =
    "AMIICONS.TBL is no regular file now (a FIFO or a device was put in its\n"
    "place); Tarvix did not use it. Put the table itself there again.\n";
const char msg_waiting[] =
    "Another program holds AMIICONS.TBL; Tarvix waits for it. Ctrl-C ends\n"
    "the wait and changes nothing.\n";

// The list.
const char msg_nolist[] = "Could not find %s.\n";
const char msg_listastext[] =
    "Could not find %s, but %s is there:\n"
    "Notepad adds .txt to a \"Text document\". Type {tarvix|TARVIX} %s,\n"
    "or rename it to %s.\n";
const char msg_listdevice[] = "%s is a device, not a file; name the list file of the icons.\n";
const char msg_unread[] = "Could not read %s: %s.\n";
const char msg_nocount[] = "The first line of %s must hold the number of icons.\n";
const char msg_noicons[] = "The list asks for no icons: a run would change nothing.\n";
const char msg_toomanyasked[] = "The list file asks for more than %d icons.\n";
const char msg_toolong[] = "Line %d of the list file is longer than %d characters.\n";
const char msg_badutf8[] = "Line %d of the list file is not valid UTF-8.\n";
const char msg_badutf16[] = "Line %d of the list file is not valid UTF-16.\n";
const char msg_nul[] = "Line %d of the list file holds a NUL byte.\n";
const char msg_utf16nomark[] =
    "The list file reads as UTF-16 without a byte-order mark;\n"
    "save it as UTF-8 or ANSI and run Tarvix again.\n";
const char msg_listends[] =
    "The list file ends before icon %d of %ld is complete: it holds the lines\n"
    "of %d icon%s, and line 1 says %ld.\n";

// A journal that an earlier run left.
const char msg_wasputback[] =
    "AMIICONS.TBL held part of an update that did not finish;\n"
    "it was put back as it was.\n";
const char msg_wasfinished[] =
    "AMIICONS.TBL held part of a removal that did not finish;\n"
    "it was finished.\n";
const char msg_wouldfinish[] =
    "%s holds a removal that did not finish; a run would first\n"
    "finish it.\n";
const char msg_wouldremove[] =
    "%s is left from an update that finished or never began;\n"
    "a run would remove it.\n";
const char msg_wouldputback[] =
    "%s holds an update that did not finish; a run would first put\n"
    "AMIICONS.TBL back as it was before it.\n";
const char msg_wouldleavealone[] =
    "%s does not belong to the table as it is now; a run would remove\n"
    "it and leave the table alone.\n";
const char msg_leftalone[] = "%s did not belong to the table as it is now; it was removed.\n";
const char msg_wouldreplaced[] =
    "%s belongs to a table that is no longer in its folder: AMIICONS.TBL\n"
    "was replaced since, as by a backup copied over it. A run would remove it\n"
    "and leave the table alone.\n";
const char msg_replaced[] =
    "%s belonged to a table that is no longer in its folder: AMIICONS.TBL\n"
    "was replaced since, as by a backup copied over it. It was removed.\n";
const char msg_safetyfile[] = "%s: the name of the safety file that Tarvix writes beside the table.\n";
const char msg_undecided[] =
    "%s holds what an earlier run of Tarvix found in AMIICONS.TBL before it\n"
    "wrote its icons, and AMIICONS.TBL's first sector now differs from it where\n"
    "that run wrote the count. Either the power failed while Tarvix wrote it, or\n"
    "another program (Ami Pro) changed the table since; Tarvix cannot tell which.\n"
    "If the table was changed since, keep it as it is: {rm|DEL} %s,\n"
    "and run Tarvix again. If the power failed, the table is damaged: copy your\n"
    "backup over AMIICONS.TBL, then {rm|DEL} %s.\n";
const char msg_twojournals[] =
    "Found both %s and %s;\n"
    "cannot tell which one belongs to AMIICONS.TBL.\n";
const char msg_journalfolderunread[] = "Could not read the folder %s: %s.\n";
const char msg_journalnotfile[] = "%s is not a regular file; Tarvix did not obey it.\n";
const char msg_journalnotours[] =
    "%s belongs to %s, not to the user running Tarvix;\n"
    "Tarvix did not obey it.\n";
const char msg_journalforeign[] =
    "%s is not a safety file of Tarvix's; Tarvix did not obey it nor\n"
    "remove it. If no program of yours made it, remove it and run Tarvix again.\n";
const char msg_journalbeside[] =
    "%s belongs to %s, beside AMIICONS.TBL, not to AMIICONS.TBL;\n"
    "Tarvix did not obey it. Run Tarvix where a link named AMIICONS.TBL leads\n"
    "to %s: that run settles it.\n";
const char msg_journalother[] =
    "%s belongs to another table, not to AMIICONS.TBL; Tarvix did not\n"
    "obey it.\n";
const char msg_journalunsure[] =
    "%s was left by an older Tarvix, and AMIICONS.TBL is reached through\n"
    "a link: it may belong to another table. Tarvix did not obey it; run the\n"
    "Tarvix that left it, in the folder it was run in.\n";
const char msg_journalinvalid[] =
    "%s describes no update of an icon table; Tarvix did not obey it.\n";
const char msg_noputback[] = "Could not put AMIICONS.TBL back: %s.\n";
const char msg_notremoved[] = "Could not remove %s: %s.\n";

// The table under the lock.
const char msg_tooshort[] = "AMIICONS.TBL is too short to be an icon table.\n";
const char msg_badcount[] = "AMIICONS.TBL holds an invalid icon count (%d).\n";
const char msg_cutshort[] =
    "AMIICONS.TBL is %ld bytes long, but its count of %d icons takes %ld.\n"
    "It was cut short, or is no icon table: restore it from a backup.\n";
const char msg_pastlimit[] =
    "AMIICONS.TBL holds %d icons; adding %ld would pass the limit of %d.\n";
const char msg_fewer[] = "AMIICONS.TBL holds %d icon%s, fewer than the %ld of %s.\n";
const char msg_enddiffers[] =
    "AMIICONS.TBL does not end with the icons of %s: icon %d differs.\n"
    "Something was added after them, or they were never added. Take back the\n"
    "lists added after it first, or put your backup back.\n";
const char msg_samecodepage[] =
    "If the list was added with {-c |/C:}NNN, give the same {-c |/C:}NNN.\n";

// Writing.
const char msg_journalunwritten[] = "Could not write %s: %s.\n";
const char msg_noroom[] =
    "The disk has no room for the %ld bytes that the update writes: its\n"
    "icons and TARVIX.JNL, the safety file that Tarvix writes beside the table.\n"
    "Make room on {the disk of AMIICONS.TBL|drive %s} and run Tarvix again.\n";
const char msg_writeprotected[] =
    "{AMIICONS.TBL's disk|Drive %s} is write-protected; make it writable.\n";
const char msg_nocut[] =
    "Could not remove the icons: the disk did not cut a file short, as a removal\n"
    "must. Copy AMIICONS.TBL and the list to another disk, run the removal there,\n"
    "and copy the table back.\n";
const char msg_notupdated[] = "Could not update %s: %s.\n";
const char msg_changedwhile[] =
    "Another program changed AMIICONS.TBL or TARVIX.JNL while Tarvix ran;\n"
    "the count was left alone.\n";
const char msg_changedremoval[] =
    "Another program changed AMIICONS.TBL or TARVIX.JNL while Tarvix ran.\n";

// What became of the table.
const char msg_unchanged[] = "AMIICONS.TBL was not changed.\n";
const char msg_asbefore[] = "AMIICONS.TBL is as it was before the update that did not finish.\n";
const char msg_damaged[] = "AMIICONS.TBL may be damaged; restore it from a backup.\n";
const char msg_interrupted[] = "Could not update AMIICONS.TBL: Interrupted.\n";
const char msg_unfinished[] =
    "AMIICONS.TBL's count is lowered; the next run of Tarvix finishes the removal.\n";
const char msg_cutignored[] =
    "Could not put AMIICONS.TBL back: the disk did not cut it to its old length.\n"
    "Copy AMIICONS.TBL, its safety file TARVIX.JNL and the list to another disk\n"
    "and run Tarvix there: it puts the table back and adds the icons. Then copy\n"
    "the table back.\n";
const char msg_finishignored[] =
    "Could not finish the removal: the disk did not cut AMIICONS.TBL to its new\n"
    "length. Copy AMIICONS.TBL, its safety file TARVIX.JNL and the list to another\n"
    "disk: the next run of Tarvix there finishes the removal first. Then copy the\n"
    "table back.\n";
const char msg_added[] = "%ld icon%s added.\n";
// After a run that was warned of: the commands that take it back, and that
// add the list in its code page, each ended by the list's name.
const char msg_takeback[] =
    "To take this run back, type this before you change the list:\n"
    "  {tarvix -r|TARVIX /R} ";
const char msg_codepageword[] = "{-c |/C:}%s ";
const char msg_addcommand[] = "and add it again in its code page:\n  {tarvix -c |TARVIX /C:}";
const char msg_removed[] = "%ld icon%s removed.\n";
const char msg_journalleft[] =
    "%s, the safety file that Tarvix writes beside the table, could not\n"
    "be removed (%s). AMIICONS.TBL is complete; the next run of Tarvix removes\n"
    "it.\n";
const char msg_unlooked[] =
    "Tarvix did not look for the icons' files: the list names Windows paths, and\n"
    "AMIICONS.TBL lies in no Wine prefix, whose drives would lead to them.\n";
const char msg_wouldhold[] = "AMIICONS.TBL holds %d icon%s; with this list it would hold %ld.\n";
const char msg_wouldholdwithout[] =
    "AMIICONS.TBL holds %d icon%s; without this list's it would hold %ld.\n";
const char msg_holds[] = "AMIICONS.TBL holds %d icon%s in %ld bytes.\n";
const char msg_outputlost[] = "{tarvix|TARVIX}: could not write its output: %s%s";
const char msg_updatedanyway[] = "; AMIICONS.TBL was updated all the same.\n";

// The preview (preview.cpp): each icon's heading, and the names of its
// fields, which it lays out itself; and the names of the views of a line.
const char msg_iconlines[] = "Icon %d (lines %d to %d):\n";
const char msg_icon[] = "Icon %d:\n";
const char msg_bitmapfield[] = "bitmap:";
const char msg_macrofield[] = "macro:";
const char msg_descfield[] = "description:";
// An icon's files, where Ami Pro will look for them (the judge's): for
// each icon of the dry run, and for the listing's icons whose files are
// missing; what was found of each.
const char msg_files[] = "  files:       bitmap %s, macro %s\n";
const char msg_filefound[] = "found";
const char msg_filemissing[] = "not there";
const char msg_filenotbmp[] = "no BMP file";
const char msg_filelongname[] = "a long name";
const char msg_fileunlooked[] = "not looked for";
// The line of a list that is not UTF-8, as the table stores it and as the
// console reads it (the judge's warning of it).
const char msg_amiprofield[] = "Ami Pro:";
const char msg_consolefield[] = "console:";
