#pragma once

class QCoreApplication;

// Makes Qt's own texts, sizes, dates and file kinds Japanese, like the program's own
// texts, whatever the session's language (workshop machines and containers often run with
// the C locale): Japanese as the default locale, Qt's Japanese translation, and the
// program's translation of what that one lacks, loaded after it. The translators belong to
// pApp. False where Qt's translation is not installed; Qt's texts then stay English, but
// for those the program translates itself.
bool InstallProgramLocale(QCoreApplication* pApp);
