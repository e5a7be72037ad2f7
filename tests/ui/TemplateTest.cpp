/*
 * Checks that two dialogs built from templates match those templates in size, text, control kind
 * and keyboard order, and tests the unit mapping and file filter conversion on their own. A table
 * pairs each template with a factory for its dialog, and the parameterised tests run once per
 * entry, each building a fresh dialog. Expected pixel positions are computed from the template
 * with base units measured from the dialog's font, so they follow the installed fonts. The tests
 * that walk with Tab first wait for the window to become active, since they start from the
 * application's focus widget.
 */
#include "DialogBuilder.h"
#include "EditCompanyInfoDlg.h"
#include "FileChooser.h"
#include "KarvelloDlg.h"
#include "UiTestSupport.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <gtest/gtest.h>

#include <memory>

namespace
{
// One parameter of the suite. It holds functions instead of a built dialog because a widget may
// only be constructed once the application object exists, which is the case inside a test body.
struct SDialogCase
{
    const char* pszName;
    const SDialogTemplate& (*pfnTemplate)();
    std::function<std::unique_ptr<QDialog>()> fnCreate;
};

// Names the case in test listings.
void PrintTo(const SDialogCase& c, std::ostream* pStream)
{
    *pStream << c.pszName;
}

const SDialogCase s_arrDialogs[] = {
    {"main", MainDialogTemplate, [] { return std::make_unique<CKarvelloDlg>(); }},
    {"company", CompanyInfoDialogTemplate, [] { return std::make_unique<CEditCompanyInfoDlg>(QString()); }},
};

// A failed qobject_cast gives null, which turns into false. Label and Picture share QLabel, and
// both button kinds share QPushButton, so this check alone can't tell them apart; the default
// button is told by isDefault() in the template test.
bool IsKind(const QWidget* pWidget, EControlKind eKind)
{
    switch (eKind)
    {
    case EControlKind::GroupBox:
        return qobject_cast<const QGroupBox*>(pWidget);
    case EControlKind::Label:
    case EControlKind::Picture:
        return qobject_cast<const QLabel*>(pWidget);
    case EControlKind::Edit:
        return qobject_cast<const QLineEdit*>(pWidget);
    case EControlKind::PushButton:
    case EControlKind::DefaultPushButton:
        return qobject_cast<const QPushButton*>(pWidget);
    }
    return false;
}
} // namespace

TEST(DialogUnitsTest, MapsQuarterWidthAndEighthHeightRounded)
{
    // The Windows dialog font at 96 dpi: 6 by 12 pixels a character.
    const SDialogBaseUnits units{6, 12};
    // A width of 315 gives 315 * 6 / 4 = 472.5, rounded up to 473; a height of 225 gives 225 * 12
    // / 8 = 337.5, rounded up to 338.
    EXPECT_EQ(units.MapRect(0, 0, 315, 225), QRect(0, 0, 473, 338));
    EXPECT_EQ(units.MapRect(55, 30, 250, 14), QRect(83, 45, 375, 21));
    const SDialogBaseUnits odd{7, 13};
    // The height is rounded by itself: 130 * 13 / 8 = 211.25 gives 211, whereas the difference of
    // the rounded edges, 236 - 24, would give 212.
    EXPECT_EQ(odd.MapRect(5, 15, 305, 130), QRect(9, 24, 534, 211));
}

TEST(DialogUnitsTest, DialogFontIsSubstitutedByAJapaneseFont)
{
    const QFont font = DialogFont(MainDialogTemplate());
    // QFontInfo tells which font was really matched; the QFont only repeats what was requested.
    const QFontInfo info(font);
    EXPECT_NE(info.family(), QStringLiteral("DejaVu Sans"));
    const QFontMetrics fm(font);
    EXPECT_TRUE(fm.inFont(QChar(u'車')));
    const SDialogBaseUnits units = MeasureBaseUnits(font);
    EXPECT_GT(units.cx, 3);
    EXPECT_GT(units.cy, 8);
}

class TemplateTest : public ::testing::TestWithParam<SDialogCase>
{
};

TEST_P(TemplateTest, EveryControlStandsWhereTheTemplateSaysWithItsText)
{
    const SDialogTemplate& tmpl = GetParam().pfnTemplate();
    std::unique_ptr<QDialog> pDlg = GetParam().fnCreate();
    const SDialogBaseUnits units = MeasureBaseUnits(DialogFont(tmpl));
    EXPECT_EQ(pDlg->windowTitle(), QString::fromUtf16(tmpl.pszCaption));
    EXPECT_EQ(pDlg->size(), units.MapRect(0, 0, tmpl.cx, tmpl.cy).size());

    // The dialog's direct children are its controls, in template order.
    QList<QWidget*> arrChildren;
    // children() also returns objects that are not widgets, so these are dropped to keep the
    // indices in step with the template's controls.
    for (QObject* pChild : pDlg->children())
        if (auto* pWidget = qobject_cast<QWidget*>(pChild))
            arrChildren.append(pWidget);
    // Must stop the test on a mismatch, because the loop below indexes both lists with the same i.
    ASSERT_EQ(arrChildren.size(), qsizetype(tmpl.arrControls.size()));
    for (size_t i = 0; i < tmpl.arrControls.size(); ++i)
    {
        const SDialogControl& ctl = tmpl.arrControls[i];
        const QWidget* pWidget = arrChildren[qsizetype(i)];
        SCOPED_TRACE(QString::fromUtf16(ctl.pszText).toStdString() + " #" + std::to_string(i + 1));
        EXPECT_TRUE(IsKind(pWidget, ctl.eKind));
        EXPECT_EQ(pWidget->geometry(), units.MapRect(ctl.x, ctl.y, ctl.cx, ctl.cy));
        EXPECT_EQ(pWidget->focusPolicy() == Qt::StrongFocus, bool(ctl.nStyle & ControlStyle::TabStop));
        if (auto* pLabel = qobject_cast<const QLabel*>(pWidget); pLabel && ctl.eKind == EControlKind::Label)
        {
            // The version label's text may differ from the template's, so only its alignment is
            // checked.
            if (ctl.nId != MainDlgId::Version)
            {
                EXPECT_EQ(pLabel->text(), QString::fromUtf16(ctl.pszText));
            }
            EXPECT_TRUE(pLabel->alignment() & Qt::AlignRight);
            EXPECT_EQ(bool(pLabel->alignment() & Qt::AlignVCenter),
                      bool(ctl.nStyle & ControlStyle::VCentred));
        }
        if (auto* pButton = qobject_cast<const QPushButton*>(pWidget))
        {
            EXPECT_EQ(pButton->text(), QString::fromUtf16(ctl.pszText));
            // Only the company dialog lets a focused button take Enter.
            EXPECT_EQ(pButton->autoDefault(), tmpl.nId == DialogId::CompanyInfo);
            // Checked before the dialog is shown, while no focus change can have passed the
            // default on to another autoDefault button.
            EXPECT_EQ(pButton->isDefault(), ctl.eKind == EControlKind::DefaultPushButton);
        }
        if (auto* pBox = qobject_cast<const QGroupBox*>(pWidget))
        {
            EXPECT_EQ(pBox->title(), QString::fromUtf16(ctl.pszText));
        }
        if (auto* pEdit = qobject_cast<const QLineEdit*>(pWidget))
        {
            EXPECT_TRUE(pEdit->text().isEmpty());
            EXPECT_TRUE(pEdit->hasFrame());
        }
    }
}

TEST_P(TemplateTest, JapaneseTextsFitTheirControlsWithInstalledFonts)
{
    const SDialogTemplate& tmpl = GetParam().pfnTemplate();
    std::unique_ptr<QDialog> pDlg = GetParam().fnCreate();
    // Showing the dialog polishes its widgets, so the fonts and style metrics measured below are
    // the ones used for drawing.
    pDlg->show();
    for (QObject* pChild : pDlg->children())
    {
        auto* pWidget = qobject_cast<QWidget*>(pChild);
        if (!pWidget)
            continue;
        const QFontMetrics fm = pWidget->fontMetrics();
        if (auto* pLabel = qobject_cast<QLabel*>(pWidget))
        {
            SCOPED_TRACE(pLabel->text().toStdString());
            EXPECT_LE(fm.horizontalAdvance(pLabel->text()), pLabel->contentsRect().width());
            EXPECT_LE(fm.height(), pLabel->contentsRect().height());
        }
        else if (auto* pButton = qobject_cast<QPushButton*>(pWidget))
        {
            SCOPED_TRACE(pButton->text().toStdString());
            QStyleOptionButton opt;
            opt.initFrom(pButton);
            // The style gives the area left for the text inside the button's frame, which is
            // smaller than the button itself.
            const QRect rectText =
                pButton->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, pButton);
            EXPECT_LE(fm.horizontalAdvance(pButton->text()), rectText.width());
            EXPECT_LE(fm.height(), rectText.height());
        }
        else if (auto* pEdit = qobject_cast<QLineEdit*>(pWidget))
        {
            EXPECT_GE(pEdit->height(), fm.height());
        }
    }
    (void)tmpl;
}

TEST_P(TemplateTest, TabVisitsTheTabStopsInTemplateOrder)
{
    const SDialogTemplate& tmpl = GetParam().pfnTemplate();
    std::unique_ptr<QDialog> pDlg = GetParam().fnCreate();
    pDlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(pDlg.get()));

    QStringList arrExpected;
    for (const SDialogControl& ctl : tmpl.arrControls)
        if (ctl.nStyle & ControlStyle::TabStop)
            arrExpected.append(QStringLiteral("ctl%1").arg(ctl.nId));
    QStringList arrVisited;
    // Runs once more than there are stops: with three stops it records four names, the first one
    // twice. Each name is recorded before Tab is pressed, so the initial focus must already be on
    // the first stop.
    for (qsizetype i = 0; i <= arrExpected.size(); ++i)
    {
        QWidget* pFocus = QApplication::focusWidget();
        ASSERT_NE(pFocus, nullptr);
        arrVisited.append(pFocus->objectName());
        QTest::keyClick(pFocus, Qt::Key_Tab);
    }
    // Round the loop once: the first field again after the last button.
    arrExpected.append(arrExpected.first());
    EXPECT_EQ(arrVisited, arrExpected);
}

// What Tab reaches next stands to the right of the last stop, or in the row below.
TEST_P(TemplateTest, ScreenReadsInTabOrder)
{
    std::unique_ptr<QDialog> pDlg = GetParam().fnCreate();
    pDlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(pDlg.get()));
    // The helper returns a description of the first misplaced stop, so comparing with an empty
    // string prints it on failure.
    EXPECT_EQ(TabReadingOrderFault(pDlg.get()), QString());
}

// The case name becomes the suffix of the test name, so each must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Dialogs, TemplateTest, ::testing::ValuesIn(s_arrDialogs),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.pszName); });

TEST(FileFilterTest, ConvertsTheChooserFiltersToNameFilters)
{
    EXPECT_EQ(ConvertFileFilter(QStringLiteral("診断XMLファイル (*.xml)|*.xml||")),
              QStringList{QStringLiteral("診断XMLファイル (*.xml)")});
    // "Text" has no pattern in its description, so "*.txt;*.log" is appended in brackets with a
    // space for the semicolon; "All (*.*)" already shows its pattern and stays as it is.
    EXPECT_EQ(ConvertFileFilter(QStringLiteral("Text|*.txt;*.log|All (*.*)|*.*||")),
              (QStringList{QStringLiteral("Text (*.txt *.log)"), QStringLiteral("All (*.*)")}));
    EXPECT_TRUE(ConvertFileFilter(QString()).isEmpty());
}
