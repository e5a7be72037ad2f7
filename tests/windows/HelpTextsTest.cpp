// The tool's help on Windows names the Windows places and programs, never the Linux ones.

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "GuiApplication.h"

namespace
{
// A run that times out or ends with a non-zero code gives a marker text in place of the help, so a
// case that expects names fails and its trace shows the marker.
QString ToolHelp(const QStringList& arrArgs)
{
    QProcess tool;
    // Merged, so that readAll gets the help whichever of the two output channels the tool writes
    // it to.
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QCoreApplication::applicationDirPath() + QStringLiteral("/karvello-report.exe"),
               arrArgs + QStringList{QStringLiteral("--help")});
    // waitForFinished is also false when the program could not be started, so the exit code is
    // looked at only after a run that ended.
    if (!tool.waitForFinished(60000) || tool.exitCode() != 0)
        return QStringLiteral("(no help: %1)").arg(tool.errorString());
    return QString::fromUtf8(tool.readAll());
}
} // namespace

TEST(HelpTexts, NameTheWindowsPlaces)
{
    EnsureGuiApplication();
    // The arguments put before --help, and the texts that help must contain. An empty second list
    // leaves only the check for Linux places.
    const struct
    {
        QStringList arrCommand;
        QStringList arrNamed;
    } arrCases[] = {
        {{"set"},
         {"%APPDATA%\\Karvello\\CompanyInfo.cix", "%PROGRAMDATA%\\Karvello\\CompanyInfo.cix",
          "%LOCALAPPDATA%\\Karvello\\damaged\\"}},
        {{"layout"},
         {"%APPDATA%\\Karvello\\CompanyInfo.cix", "%PROGRAMDATA%\\Karvello\\CompanyInfo.cix", "portable"}},
        {{"render"}, {"%APPDATA%\\Karvello\\CompanyInfo.cix"}},
        {{"mail"}, {"Simple MAPI", "%APPDATA%\\Karvello\\CompanyInfo.cix"}},
        {{"print"}, {"Windows printer queue"}},
        {{"compare"}, {"printer queue"}},
        {{"dump"}, {}},
        {{"history"}, {}},
    };
    // What only Linux has, and a place the table did not spell.
    const QRegularExpression linuxPlace(
        QStringLiteral("XDG|/etc/|~/|\\.config|\\.local|xdg-email|CUPS|\\{[a-z-]+\\}"));
    // The pattern's last alternative catches a lower-case name left in braces, as {some-place}
    // would be.
    for (const auto& test : arrCases)
    {
        const QString strHelp = ToolHelp(test.arrCommand);
        SCOPED_TRACE(test.arrCommand.join(u' ').toStdString() + " --help:\n" + strHelp.toStdString());
        EXPECT_FALSE(strHelp.contains(linuxPlace)) << linuxPlace.match(strHelp).captured().toStdString();
        for (const QString& strNamed : test.arrNamed)
            EXPECT_TRUE(strHelp.contains(strNamed)) << strNamed.toStdString();
    }
}
