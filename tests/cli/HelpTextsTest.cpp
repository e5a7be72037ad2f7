// The tool's help on Linux names the Linux places, each place of the text spelled.

#include "ToolRun.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

TEST(HelpTexts, NameTheLinuxPlaces)
{
    const struct
    {
        QStringList arrCommand;
        // Looked for as plain substrings. The first one of set holds a line break and ten spaces,
        // so it also fixes where that help text wraps.
        QStringList arrNamed;
    } arrCases[] = {
        {{"set"},
         {"$XDG_CONFIG_HOME/karvello/\n          CompanyInfo.cix (~/.config/karvello/ by default)",
          "(/etc/xdg/karvello/ by default)", "$XDG_DATA_HOME/karvello/damaged/"}},
        {{"layout"},
         {"~/.config/karvello/CompanyInfo.cix", "/etc/xdg/karvello/CompanyInfo.cix", "folder of its own"}},
        {{"mail"}, {"xdg-email"}},
        {{"print"}, {"CUPS printer queue"}},
        {{"compare"}, {"CUPS queue"}},
    };
    // What the Linux help must not show: a name in capitals between percent signs, MAPI, a single
    // backslash before Karvello (four in the source, two in the pattern), or a small-letter name
    // still in braces, as a place left unfilled would be.
    const QRegularExpression windowsPlace(QStringLiteral("%[A-Z]+%|MAPI|\\\\Karvello|\\{[a-z-]+\\}"));
    for (const auto& test : arrCases)
    {
        const SProcessResult help = RunTool(test.arrCommand + QStringList{QStringLiteral("--help")});
        SCOPED_TRACE(test.arrCommand.join(u' ').toStdString() + " --help:\n" + help.strOut.toStdString());
        EXPECT_EQ(help.nExit, 0);
        EXPECT_FALSE(help.strOut.contains(windowsPlace))
            << windowsPlace.match(help.strOut).captured().toStdString();
        for (const QString& strNamed : test.arrNamed)
            EXPECT_TRUE(help.strOut.contains(strNamed)) << strNamed.toStdString();
    }
}
