/*
 * Takes paths through WithDefaultExtension and their names back through WithoutDefaultExtension,
 * so that adding and removing the extension stay in step.
 */
#include "FileNames.h"

#include <gtest/gtest.h>

TEST(FileNames, DefaultExtensionIsAddedUnlessTheNameEndsWithIt)
{
    // Case matters, a trailing dot is not doubled (my. becomes my.vix), and a name that is nothing
    // but .vix still gets the extension added.
    const struct
    {
        const char* pszPath;
        const char* pszWith;    // WithDefaultExtension(path, "vix")
        const char* pszWithout; // WithoutDefaultExtension(name of the result, "vix")
    } kCases[] = {
        {"my.car", "my.car.vix", "my.car"},
        {"my.car.vix", "my.car.vix", "my.car"},
        {"a.VIX", "a.VIX", "a.VIX"},
        {"car", "car.vix", "car"},
        {"my.", "my.vix", "my"},
        {"/tmp/dir.vix/name", "/tmp/dir.vix/name.vix", "name"},
        {"/tmp/.vix", "/tmp/.vix.vix", ".vix"},
        {"car.vixx", "car.vixx.vix", "car.vixx"},
        {"carvix", "carvix.vix", "carvix"},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.pszPath);
        const QString strWith = WithDefaultExtension(QString::fromUtf8(c.pszPath), QStringLiteral("vix"));
        EXPECT_EQ(strWith.toStdString(), c.pszWith);
        // Without a slash lastIndexOf gives -1, so mid(0) keeps the whole name.
        const QString strName = strWith.mid(strWith.lastIndexOf(u'/') + 1);
        const QString strProposal = WithoutDefaultExtension(strName, QStringLiteral("vix"));
        EXPECT_EQ(strProposal.toStdString(), c.pszWithout);
        // Confirming a proposal names the file it was made from.
        EXPECT_EQ(WithDefaultExtension(strProposal, QStringLiteral("vix")), strName);
    }
}
