/*
 * Sets the default locale and loads two translation files, the program's own from a Qt resource
 * and installed last.
 */
#include "ProgramLocale.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool InstallProgramLocale(QCoreApplication* pApp)
{
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));

    // Translators are asked last installed first, so the program's own goes after Qt's.
    auto* pQt = new QTranslator(pApp);
    const bool bQt =
        pQt->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    // QTranslator::load answers false when it loads nothing; such a translator is deleted at once
    // instead of staying with pApp.
    if (bQt)
        QCoreApplication::installTranslator(pQt);
    else
        delete pQt;
    auto* pOwn = new QTranslator(pApp);
    if (pOwn->load(QStringLiteral(":/i18n/karvello_qt_ja.qm")))
        QCoreApplication::installTranslator(pOwn);
    else
        delete pOwn;
    return bQt;
}
