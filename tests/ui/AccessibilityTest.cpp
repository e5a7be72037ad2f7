/*
 * Checks what a screen reader hears in the main and company dialogs. A table pairs each dialog's
 * controls with their expected names, and the parameterized tests build every listed dialog afresh
 * and ask Qt's accessibility interfaces for the real ones. Further tests go below and above that:
 * label text turned into a name, a small template run through BuildDialog, and the text of a
 * message box while it is open.
 */
#include "UiTestSupport.h"

#include "DialogBuilder.h"
#include "DialogTemplates.h"
#include "EditCompanyInfoDlg.h"
#include "MessageBoxSink.h"
#include "StringTable.h"
#include "Version.h"

#include <QAccessible>
#include <QDialog>
#include <QLabel>

#include <gtest/gtest.h>

#include <map>

namespace
{
struct SNamedControl
{
    int nId;
    const char* pszName; // what a screen reader announces
};

// The dialog's controls with what a person expects to hear for each.
struct SDialogNames
{
    // Doubles as the suffix of the test's name, so it must keep to letters, digits and
    // underscores. The dialog itself comes from a function, because the table is filled before
    // main() and a widget cannot exist before the QApplication; it also gives each test a dialog
    // of its own.
    const char* pszName;
    std::function<std::unique_ptr<QDialog>()> fnCreate;
    std::vector<SNamedControl> arrNames;
};

// GoogleTest finds this by the argument's namespace and prints the short name in place of the
// object's raw bytes.
void PrintTo(const SDialogNames& c, std::ostream* pStream)
{
    *pStream << c.pszName;
}

// Names belong to a dialog and not to an id: DialogId::Cancel is 終了 in the main dialog and キャンセル
// in the company dialog.
const SDialogNames s_arrDialogs[] = {
    {"main",
     [] { return std::make_unique<CKarvelloDlg>(); },
     {
         {MainDlgId::CustomerName, "お客様名"},
         {MainDlgId::VehicleMaker, "メーカー"},
         {MainDlgId::VehicleName, "車種"},
         {MainDlgId::RegistrationNumber, "登録番号"},
         {MainDlgId::ChassisNumber, "車台番号"},
         {MainDlgId::VehicleModel, "車両型式"},
         {MainDlgId::ClearVehicleInfo, "クリア"},
         {MainDlgId::OpenVehicleInfo, "開く..."},
         {MainDlgId::SaveVehicleInfo, "保存..."},
         {MainDlgId::DiagFile, "診断ファイル"},
         {MainDlgId::BrowseDiagFile, "診断ファイルを選択"},
         {DialogId::Cancel, "終了"},
         {MainDlgId::PrintReport, "印刷..."},
         {MainDlgId::PreviewReport, "プレビュー..."},
         {MainDlgId::CompanyInfo, "自社情報..."},
     }},
    {"company",
     [] { return std::make_unique<CEditCompanyInfoDlg>(QString()); },
     {
         {CompanyDlgId::CompanyName, "会社名"},
         {CompanyDlgId::Person, "担当者"},
         {CompanyDlgId::ZipCode, "郵便番号"},
         {CompanyDlgId::Address, "住所"},
         {CompanyDlgId::Tel, "電話番号"},
         {CompanyDlgId::Fax, "FAX"},
         {CompanyDlgId::EMail, "メール"},
         {CompanyDlgId::Tester, "使用テスタ"},
         {DialogId::Ok, "OK"},
         {DialogId::Cancel, "キャンセル"},
         {CompanyDlgId::LogoPreview, "ロゴ"},
         {CompanyDlgId::ChooseLogo, "ロゴ..."},
         {CompanyDlgId::RemoveLogo, "ロゴ削除"},
     }},
};

// A widget without an interface gives an empty string, which the tests that expect a name report
// as a failure.
QString AccessibleText(QWidget* pWidget, QAccessible::Text eText = QAccessible::Name)
{
    QAccessibleInterface* pIface = QAccessible::queryAccessibleInterface(pWidget);
    return pIface ? pIface->text(eText) : QString();
}

// The widget that the interface's Label relation points at, if any.
QObject* LabelOf(QWidget* pWidget)
{
    QAccessibleInterface* pIface = QAccessible::queryAccessibleInterface(pWidget);
    if (!pIface)
        return nullptr;
    // Each relation is a pair of interface and relation kind, so first().first is the interface at
    // the other end and object() is its widget.
    const auto arrRelations = pIface->relations(QAccessible::Label);
    return arrRelations.isEmpty() ? nullptr : arrRelations.first().first->object();
}

// Widgets nested inside a control are left out, since they are parts of it. The list follows the
// parent's child order, which is creation order unless something is raised or lowered; the test
// that expects a field's label just before it depends on that.
QList<QWidget*> DirectChildWidgets(const QWidget* pParent)
{
    return pParent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
}
} // namespace

// Hands a row of the table to each TEST_P. The plain TEST cases further down share the name but
// not this fixture, and run without the Dialogs/ prefix.
class AccessibleNameTest : public ::testing::TestWithParam<SDialogNames>
{
};

TEST_P(AccessibleNameTest, EveryControlIsHeardByWhatItIsFor)
{
    std::unique_ptr<QDialog> pDlg = GetParam().fnCreate();
    pDlg->show();

    // Keyed by widget, so that the walk over the children below can look up each one directly.
    std::map<QWidget*, QString> mapExpected;
    for (const SNamedControl& named : GetParam().arrNames)
    {
        // Controls are found by object name, "ctl" and the id: id 11 is "ctl11". An id that is not
        // in the dialog ends the test here, before a null key gets into the map.
        QWidget* pWidget = pDlg->findChild<QWidget*>(QStringLiteral("ctl%1").arg(named.nId));
        ASSERT_NE(pWidget, nullptr) << named.nId;
        mapExpected[pWidget] = QString::fromUtf8(named.pszName);
    }
    // The version text changes with the program, so it is computed and not listed in the table. A
    // dialog without that label skips this.
    if (auto* pVersion = pDlg->findChild<QLabel*>(QStringLiteral("ctl%1").arg(MainDlgId::Version)))
        mapExpected[pVersion] = CKarvelloDlg::VersionLabel(ProgramFileVersion());

    // Goes through the children and not through the table, so a control added to the dialog
    // without a table row still fails when it has no name.
    for (QWidget* pWidget : DirectChildWidgets(pDlg.get()))
    {
        const QString strName = AccessibleText(pWidget);
        SCOPED_TRACE(pWidget->objectName().toStdString() + " heard as " + strName.toStdString());
        EXPECT_FALSE(strName.trimmed().isEmpty());
        // A caption of dots tells a listener nothing, so a browse button needs a name apart from
        // its text.
        EXPECT_NE(strName, QStringLiteral("..."));
        if (const auto it = mapExpected.find(pWidget); it != mapExpected.end())
        {
            EXPECT_EQ(strName, it->second);
        }
        else if (auto* pLabel = qobject_cast<QLabel*>(pWidget))
        {
            // Labels are heard as they read.
            EXPECT_EQ(strName, pLabel->text());
        }
    }
}

TEST_P(AccessibleNameTest, EachFieldIsLabelledByTheLabelBeforeIt)
{
    std::unique_ptr<QDialog> pDlg = GetParam().fnCreate();
    const QList<QWidget*> arrChildren = DirectChildWidgets(pDlg.get());
    int nFields = 0;
    for (qsizetype i = 0; i < arrChildren.size(); ++i)
    {
        auto* pEdit = qobject_cast<QLineEdit*>(arrChildren[i]);
        if (!pEdit)
            continue;
        ++nFields;
        SCOPED_TRACE(pEdit->objectName().toStdString());
        // Guards the i - 1 below: a field that is the first child has no label before it.
        ASSERT_GT(i, 0);
        auto* pLabel = qobject_cast<QLabel*>(arrChildren[i - 1]);
        ASSERT_NE(pLabel, nullptr);
        // The buddy is checked as well as the relation, since it also moves the focus when the
        // label's mnemonic is pressed.
        EXPECT_EQ(pLabel->buddy(), pEdit);
        // The reader's "labelled by" is the label itself.
        EXPECT_EQ(LabelOf(pEdit), pLabel);
    }
    // Without this, a dialog in which no line edit is found would pass with nothing checked.
    EXPECT_GT(nFields, 0);
}

// Makes names such as Dialogs/AccessibleNameTest.EveryControlIsHeardByWhatItIsFor/company, so that
// one dialog can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Dialogs, AccessibleNameTest, ::testing::ValuesIn(s_arrDialogs),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.pszName); });

TEST(AccessibleNameTest, DiagnosisFileAndItsButtonSayWhatTheyTake)
{
    CKarvelloDlg dlg;
    const QString strField = AccessibleText(Edit(&dlg, MainDlgId::DiagFile), QAccessible::Description);
    EXPECT_TRUE(strField.contains(QStringLiteral("XML"))) << strField.toStdString();
    EXPECT_FALSE(AccessibleText(Button(&dlg, MainDlgId::BrowseDiagFile), QAccessible::Description).isEmpty());
    // Only the diagnosis file needs one; the vehicle fields' names say it all.
    EXPECT_TRUE(AccessibleText(Edit(&dlg, MainDlgId::CustomerName), QAccessible::Description).isEmpty());
}

TEST(AccessibleNameTest, TheBuilderNamesAFieldFromItsLabelWithoutTheColon)
{
    namespace S = ControlStyle;
    // NamesNext is what ties a label to the control after it; the 備考 row leaves it out on purpose.
    constexpr unsigned kNames = S::RightAligned | S::NamesNext;
    constexpr unsigned kEdit = S::Bordered | S::TabStop;
    // The rows come in pairs of label and control, and ids 11 to 16 are matched with the expected
    // names below. They cover a full-width colon, an ASCII colon, a colon between spaces and an
    // escaped ampersand, then the two cases in which the control has a name of its own.
    static constexpr SDialogControl arrControls[] = {
        {EControlKind::Label, DialogId::Static, u"担当者：", 0, 0, 40, 14, kNames},
        {EControlKind::Edit, 11, u"", 45, 0, 100, 14, kEdit},
        {EControlKind::Label, DialogId::Static, u"FAX:", 0, 15, 40, 14, kNames},
        {EControlKind::Edit, 12, u"", 45, 15, 100, 14, kEdit},
        {EControlKind::Label, DialogId::Static, u"車種 ： ", 0, 30, 40, 14, kNames},
        {EControlKind::Edit, 13, u"", 45, 30, 100, 14, kEdit},
        {EControlKind::Label, DialogId::Static, u"R&&D 部署", 0, 45, 40, 14, kNames},
        {EControlKind::Edit, 14, u"", 45, 45, 100, 14, kEdit},
        // A label that names nothing leaves the field after it to its own name.
        {EControlKind::Label, DialogId::Static, u"備考", 0, 60, 40, 14, S::RightAligned},
        {EControlKind::Edit, 15, u"", 45, 60, 100, 14, kEdit, StringId::NameZoom},
        // The template's own name wins over the label's.
        {EControlKind::Label, DialogId::Static, u"ファイル", 0, 75, 40, 14, kNames},
        {EControlKind::PushButton, 16, u"...", 45, 75, 10, 14, kEdit, StringId::NameBrowseDiagFile},
    };
    static constexpr SDialogTemplate tmpl{500, u"試験", u"MS UI Gothic", 9, 0, 0, 200, 100, arrControls};
    QDialog dlg;
    const CDialogControls controls = BuildDialog(&dlg, tmpl);

    const struct
    {
        int nId;
        const char* pszName;
    } arrCases[] = {
        {11, "担当者"}, {12, "FAX"}, {13, "車種"}, {14, "R&D 部署"}, {15, "倍率"}, {16, "診断ファイルを選択"},
    };
    // For example, id 13 follows "車種 ： " and must be heard as 車種, while id 16 follows ファイル but
    // keeps the name given in its own row.
    for (const auto& c : arrCases)
        EXPECT_EQ(AccessibleText(controls.Item(c.nId)), QString::fromUtf8(c.pszName)) << c.nId;
    // The label keeps its text as it reads.
    EXPECT_EQ(qobject_cast<QLabel*>(controls.All()[0])->text(), QStringLiteral("担当者："));
    // All() is in template order: four pairs fill 0 to 7, so 8 is the 備考 label, which must not be
    // tied to the field after it.
    EXPECT_EQ(qobject_cast<QLabel*>(controls.All()[8])->buddy(), nullptr);
}

// Only a colon at the end goes, together with the spaces around it, ASCII or full-width: "10:30"
// keeps its colon, and a label that is nothing but a colon gives an empty name. A single & is
// dropped even at the end of the text, while && stands for one real &.
TEST(AccessibleNameTest, LabelTextBecomesANameWithoutColonOrMnemonic)
{
    const struct
    {
        const char* pszLabel;
        const char* pszName;
    } arrCases[] = {
        {"お客様名", "お客様名"},
        {"担当者：", "担当者"},
        {"FAX:", "FAX"},
        {"メール ： ", "メール"},
        {"使用テスタ　：　", "使用テスタ"},
        {"&Name:", "Name"},
        {"A&&B", "A&B"},
        {"時刻 10:30", "時刻 10:30"},
        {"：", ""},
        {"末尾&", "末尾"},
    };
    for (const auto& c : arrCases)
        EXPECT_EQ(AccessibleNameOfLabel(QString::fromUtf8(c.pszLabel)), QString::fromUtf8(c.pszName))
            << c.pszLabel;
}

TEST(AccessibleNameTest, MessageBoxTextIsReadOut)
{
    CKarvelloDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    const QString strMessage = LoadString(StringId::MsgNoDiagFile);
    QStringList arrHeard;
    QAccessible::Role eRole = QAccessible::NoRole;
    // Has to be set up before ShowMessage, because the box is inspected while that call is still
    // running. The results go to locals and are checked after it returns.
    OnNextModal(
        [&](QWidget* pModal)
        {
            QAccessibleInterface* pBox = QAccessible::queryAccessibleInterface(pModal);
            if (pBox)
            {
                eRole = pBox->role();
                // The message may be exposed by the box itself or by a child such as its text
                // label, so everything is collected and the checks ask only whether the text is
                // among it.
                arrHeard << pBox->text(QAccessible::Name) << pBox->text(QAccessible::Description);
                for (int i = 0; i < pBox->childCount(); ++i)
                    arrHeard << pBox->child(i)->text(QAccessible::Name);
            }
            // Sent even when there is no interface, so that the box closes and the test fails on
            // the role instead of hanging.
            QTest::keyClick(pModal, Qt::Key_Escape);
        });
    CMessageBoxSink(&dlg).ShowMessage(StringId::MsgNoDiagFile);
    EXPECT_EQ(eRole, QAccessible::AlertMessage);
    EXPECT_TRUE(arrHeard.contains(strMessage)) << arrHeard.join(u'|').toStdString();
    EXPECT_TRUE(arrHeard.contains(ApplicationTitle())) << arrHeard.join(u'|').toStdString();
}
