// Error codes: the numbers that the system raises through g_Error
// (base/exception.h), by area, each with what it means.
//
// The numbers are fixed: the error page, the error log and the machine
// answers show them, and the site's templates turn each one into its message
// (the programs hold only the numbers). A code is never renumbered, nor
// reused for another meaning. "(path)" and the like name the detail text that
// a raise of the code puts into g_Error's message.
//
// The mail layer keeps codes of its own in g_MailErrorCode; they are named in
// mail/mail_error.h and are not g_Error codes.
#ifndef TOVI_BASE_ERROR_CODES_H_
#define TOVI_BASE_ERROR_CODES_H_

// System and request (1-19).
constexpr int kErrNoMemory = 1;         // an allocation failed
constexpr int kErrFileOperations = 2;   // file operations failed (the queue,
                                        // a backup copy), or a file to save
                                        // has no content
constexpr int kErrFileOpen = 3;         // a file cannot be opened (path)
constexpr int kErrFileRemove = 5;       // a file cannot be removed (path)
constexpr int kErrFileCopy = 6;         // a file cannot be copied (path)
constexpr int kErrNoObject = 7;         // a missing object, application,
                                        // system or name
constexpr int kErrDiskFull = 8;         // free disk space at the minimum
constexpr int kErrMakeDirectory = 9;    // a directory cannot be made (path)
constexpr int kErrNoPage = 11;          // no template for the page, or an
                                        // unsafe page name (path)
constexpr int kErrTemplateOpen = 12;    // a template file cannot be opened,
                                        // or an unsafe include name (path)
constexpr int kErrIncludeDepth = 13;    // includes nested too deep (path)
constexpr int kErrUnclosedMarker = 14;  // a template marker without its end
constexpr int kErrCharsetProbe = 17;    // a POST whose "_ch" is not the
                                        // probe character
constexpr int kErrCrossSite = 18;       // request refused: a POST from
                                        // another site (Origin, Referer)
                                        // or with a stale or missing form
                                        // token "_csrf"
constexpr int kErrCrypto = 19;          // the random source or a password
                                        // hash or cipher failed

// B-trees (15, 16) and the database (101-122; detail: the file's path).
constexpr int kErrBTreeDamaged = 15;     // a B-tree item or node missing
constexpr int kErrBTreeKeyType = 16;     // a key of the wrong type
constexpr int kErrDBRegister = 101;      // an object cannot be registered
constexpr int kErrDBUnknownClass = 102;  // a class code nobody creates
constexpr int kErrDBAttach = 103;        // an object cannot be attached
constexpr int kErrDBDeleteNoData = 104;  // deleting an unstored object
constexpr int kErrDBIdOverflow = 105;    // an id beyond the id index
constexpr int kErrDBBadOffset = 106;     // an offset outside its file
constexpr int kErrDBCommit = 107;        // a change cannot be committed
constexpr int kErrDBDamaged = 109;       // a damaged file (commit flag set,
                                         // bad header, invalid file)
constexpr int kErrDBOpen = 110;          // a file cannot be opened
constexpr int kErrDBSetAside = 111;      // a damaged file cannot be renamed
                                         // aside
constexpr int kErrDBBadIndexPage = 112;  // a bad index page record
constexpr int kErrDBBadChange = 113;     // a change mark conflicting with
                                         // the pending one
constexpr int kErrDBCreateMain = 116;    // a main file cannot be created
constexpr int kErrDBBusy = 117;          // a database stays locked
constexpr int kErrDBBadMirror = 118;     // a mirror that does not match its
                                         // main file, or is invalid
constexpr int kErrDBMirrorOpen = 119;    // a mirror cannot be opened
constexpr int kErrDBCreate = 120;        // a database exists, or cannot be
                                         // created
constexpr int kErrDBReplace = 121;       // an old database cannot be deleted
constexpr int kErrDBFileLimit = 122;     // a file would pass 2 GiB

// Passwords, login and users (301-314), product code (310).
constexpr int kErrRetypeDiffers = 301;  // a password and its retype differ
constexpr int kErrAdminPassword = 302;  // a wrong administrator password
constexpr int kErrLogin = 303;          // a wrong password or no such user;
                                        // nobody logged in
constexpr int kErrEMailMissing = 304;   // no e-mail address
constexpr int kErrEMailTaken = 305;     // an e-mail address in use already
constexpr int kErrUserMissing = 306;    // no user of that id
constexpr int kErrSuperiorLoop = 307;   // superiors that form a loop
constexpr int kErrUserCsv = 308;        // the user CSV import has errors
constexpr int kErrProductCode = 310;    // another program's product code
constexpr int kErrSitePassword = 311;   // a wrong site password
constexpr int kErrTooManyAttempts = 312;  // too many wrong passwords for the
                                          // account or from the address
                                          // lately: refused for a while
constexpr int kErrAdminRight = 313;     // an administrator operation without
                                        // the administrator test passed on
                                        // a page of the administration area
constexpr int kErrSetupToken = 314;     // no administrator password yet and
                                        // no valid one-time set-up token

// Records and arguments (401-407).
constexpr int kErrRecordUnavailable = 401;  // a database, record, list or
                                            // index cannot be opened or
                                            // used, or refuses a change
constexpr int kErrReadOnlyDatabase = 402;   // a new object in a database
                                            // not open for writing
constexpr int kErrRecordMissing = 403;      // a record or list entry
                                            // missing by id
constexpr int kErrArgMissing = 404;         // a required argument missing
constexpr int kErrBadValue = 405;           // an invalid date, time, span
                                            // or other value
constexpr int kErrTextTooLong = 406;        // a text over its limit
constexpr int kErrBadCharacters = 407;      // a code with characters it may
                                            // not hold

// CSV import (501-503).
constexpr int kErrCsvImport = 501;    // a CSV import with failed records
constexpr int kErrCsvBadQuote = 502;  // a record's quotes do not close right
constexpr int kErrNoUpload = 503;     // no uploaded file

// The api page (701, 702).
constexpr int kErrApiNotPost = 701;  // an api request that is not a POST
constexpr int kErrApiCommand = 702;  // no command, or the command failed

// Mobile edition (1002, 1003).
constexpr int kErrNoMobileAddress = 1002;  // no mobile address
constexpr int kErrMobileEmoji = 1003;      // carrier emoji in a mobile input

// Mail settings and sending (1011-1017).
constexpr int kErrSmtpTest = 1011;            // the SMTP test session failed
constexpr int kErrNoSender = 1013;            // a notice is due but the
                                              // acting user has no address
constexpr int kErrNoRecipientAddress = 1014;  // a list mail's recipient has
                                              // no address of that kind
constexpr int kErrPopBeforeSmtp = 1015;       // POP before SMTP failed
constexpr int kErrSendMail = 1016;            // sending failed (the server's
                                              // last reply)
constexpr int kErrNoSmtpSettings = 1017;      // mail off or no server set

// Anniversaries, schedules and phone memos (1021-1106).
constexpr int kErrBadDate = 1021;            // a date that does not parse
constexpr int kErrAnniversaryTaken = 1022;   // an anniversary on that date
constexpr int kErrAnniversaryCsv = 1023;     // the anniversary CSV import
                                             // has errors
constexpr int kErrBadTime = 1024;            // a time that does not parse
constexpr int kErrMemoNotParty = 1032;       // not the memo's writer or
                                             // recipient for the operation
constexpr int kErrMemoDeleteRefused = 1033;  // neither the memo's writer nor
                                             // a recipient, on delete
constexpr int kErrRepeatNoDate = 1102;       // a repeat rule without a date
constexpr int kErrScheduleCsv = 1103;        // the schedule CSV import has
                                             // errors
constexpr int kErrRepeatTooLarge = 1104;     // a repeat range over ten
                                             // years, or a rule of more
                                             // dates than a series holds
constexpr int kErrScheduleMembers = 1105;    // a member named twice, or none,
                                             // in a schedule CSV record
constexpr int kErrScheduleHidden = 1106;     // the recipient may not see the
                                             // schedule to be mailed

// Periodic task (1041).
constexpr int kErrPeriodicTask = 1041;  // a failure inside the periodic task

// Projects (1201-1203).
constexpr int kErrProjectCodeTaken = 1201;  // a project code in use already
constexpr int kErrProjectCsv = 1202;        // the project CSV import has
                                            // errors
constexpr int kErrProjectRight = 1203;      // no right to the project

// Daily reports (1301-1307).
constexpr int kErrReportExists = 1301;          // a second report or draft
                                                // for a user and date
constexpr int kErrReportReadRefused = 1302;     // may not read the report
constexpr int kErrReportModifyRefused = 1303;   // may not change it
constexpr int kErrReportDeleteRefused = 1304;   // may not delete it
constexpr int kErrReportCommentRefused = 1305;  // may not comment on it
constexpr int kErrTooManyWorkForms = 1306;      // over 10 work forms
constexpr int kErrAttachmentTooLarge = 1307;    // an attachment over 30 MiB

#endif  // TOVI_BASE_ERROR_CODES_H_
