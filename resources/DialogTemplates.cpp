/*
 * Holds the main and company information dialogs as constant tables: each control array is reached
 * through the span in its SDialogTemplate, which an accessor hands out by reference. The data
 * lives as long as the program, so a caller may keep that reference. The order of entries carries
 * meaning, so moving one changes more than its place in the source. An id counts only within its
 * own dialog: History and ChooseLogo are both 1025.
 */
#include "DialogTemplates.h"

#include "StringTable.h"

namespace
{
using K = EControlKind;
namespace S = ControlStyle;

// Each such label opens a new arrow-key group, which runs on to the next entry with Group. An
// entry put between a label and its edit would take the label's name instead of the edit.
constexpr unsigned kLabel = S::RightAligned | S::VCentred | S::Group | S::NamesNext;
// Leaves out Group, so no entry of the company dialog starts a group.
constexpr unsigned kCompanyLabel = S::RightAligned | S::VCentred | S::NamesNext;
constexpr unsigned kEdit = S::Bordered | S::AutoHScroll | S::TabStop;
constexpr unsigned kButton = S::TabStop;

// The wide edits end at 55 + 250 = 305. The diagnosis file edit stops at 55 + 240 = 295, where its
// browse button begins, 10 wide, so that row ends at 305 too. The last four buttons of the bottom
// row start 56 units apart, from 92 to 260, and end at 310, level with the group boxes (5 + 305).
constexpr SDialogControl s_arrMainControls[] = {
    {K::GroupBox, DialogId::Static, u"車両情報", 5, 15, 305, 130, S::None},
    {K::Label, DialogId::Static, u"お客様名", 10, 30, 40, 14, kLabel},
    {K::Edit, MainDlgId::CustomerName, u"", 55, 30, 250, 14, kEdit},
    {K::Label, DialogId::Static, u"メーカー", 10, 45, 40, 14, kLabel},
    {K::Edit, MainDlgId::VehicleMaker, u"", 55, 45, 250, 14, kEdit},
    {K::Label, DialogId::Static, u"車種", 10, 60, 40, 14, kLabel},
    {K::Edit, MainDlgId::VehicleName, u"", 55, 60, 250, 14, kEdit},
    {K::Label, DialogId::Static, u"登録番号", 10, 75, 40, 14, kLabel},
    {K::Edit, MainDlgId::RegistrationNumber, u"", 55, 75, 250, 14, kEdit},
    {K::Label, DialogId::Static, u"車台番号", 10, 90, 40, 14, kLabel},
    {K::Edit, MainDlgId::ChassisNumber, u"", 55, 90, 250, 14, kEdit},
    {K::Label, DialogId::Static, u"車両型式", 10, 105, 40, 14, kLabel},
    {K::Edit, MainDlgId::VehicleModel, u"", 55, 105, 250, 14, kEdit},
    {K::PushButton, MainDlgId::ClearVehicleInfo, u"クリア", 145, 125, 50, 14, kButton},
    {K::PushButton, MainDlgId::OpenVehicleInfo, u"開く...", 200, 125, 50, 14, kButton},
    {K::PushButton, MainDlgId::SaveVehicleInfo, u"保存...", 255, 125, 50, 14, kButton},
    {K::GroupBox, DialogId::Static, u"診断ファイル", 5, 155, 305, 35, S::None},
    {K::Label, DialogId::Static, u"診断ファイル", 10, 170, 40, 14, kLabel},
    {K::Edit, MainDlgId::DiagFile, u"", 55, 170, 240, 14, kEdit, 0, StringId::DescDiagFile},
    {K::PushButton, MainDlgId::BrowseDiagFile, u"...", 295, 170, 10, 14, kButton,
     StringId::NameBrowseDiagFile, StringId::DescBrowseDiagFile},
    // The bottom row stands left to right in its Tab order: 終了, 印刷..., プレビュー...,
    // 履歴..., 自社情報....
    {K::PushButton, DialogId::Cancel, u"終了", 5, 202, 50, 14, kButton},
    {K::PushButton, MainDlgId::PrintReport, u"印刷...", 92, 202, 50, 14, kButton},
    {K::PushButton, MainDlgId::PreviewReport, u"プレビュー...", 148, 202, 50, 14, kButton},
    {K::PushButton, MainDlgId::History, u"履歴...", 204, 202, 50, 14, kButton},
    {K::Label, MainDlgId::Version, u"X.X.X.X", 237, 5, 70, 8, S::RightAligned | S::Group},
    {K::PushButton, MainDlgId::CompanyInfo, u"自社情報...", 260, 202, 50, 14, kButton},
};

// Text rows are 14 high and start 15 apart, from 12 to 102, so an added row moves everything below
// it by 15. Telephone and fax share the row at 72: the first edit ends at 145, the fax label
// starts at 150 and its edit runs from 195 to 295, the right edge of the wide edits.
constexpr SDialogControl s_arrCompanyControls[] = {
    {K::Label, DialogId::Static, u"会社名", 6, 12, 34, 14, kCompanyLabel},
    {K::Edit, CompanyDlgId::CompanyName, u"", 45, 12, 250, 14, kEdit},
    {K::Label, DialogId::Static, u"担当者", 6, 27, 34, 14, kCompanyLabel},
    {K::Edit, CompanyDlgId::Person, u"", 45, 27, 250, 14, kEdit},
    {K::Label, DialogId::Static, u"郵便番号", 6, 42, 34, 14, kCompanyLabel},
    {K::Edit, CompanyDlgId::ZipCode, u"", 45, 42, 100, 14, kEdit},
    {K::Label, DialogId::Static, u"住所", 6, 57, 34, 14, kCompanyLabel},
    {K::Edit, CompanyDlgId::Address, u"", 45, 57, 250, 14, kEdit},
    {K::Label, DialogId::Static, u"電話番号", 6, 72, 34, 14, kCompanyLabel},
    {K::Edit, CompanyDlgId::Tel, u"", 45, 72, 100, 14, kEdit},
    {K::Label, DialogId::Static, u"FAX", 150, 72, 40, 14, kCompanyLabel},
    {K::Edit, CompanyDlgId::Fax, u"", 195, 72, 100, 14, kEdit},
    {K::Label, DialogId::Static, u"メール", 6, 87, 34, 14, kCompanyLabel},
    {K::Edit, CompanyDlgId::EMail, u"", 45, 87, 250, 14, kEdit},
    {K::Label, DialogId::Static, u"使用テスタ", 6, 102, 34, 14, kCompanyLabel},
    {K::Edit, CompanyDlgId::Tester, u"", 45, 102, 250, 14, kEdit},
    {K::DefaultPushButton, DialogId::Ok, u"OK", 192, 126, 50, 14, kButton},
    {K::PushButton, DialogId::Cancel, u"キャンセル", 246, 126, 50, 14, kButton},
    // Below OK and キャンセル, so that the screen reads in the Tab order.
    {K::Label, DialogId::Static, u"ロゴ", 6, 148, 34, 14, kCompanyLabel},
    {K::Picture, CompanyDlgId::LogoPreview, u"", 45, 143, 60, 40, S::Bordered},
    {K::PushButton, CompanyDlgId::ChooseLogo, u"ロゴ...", 110, 148, 38, 14, kButton},
    {K::PushButton, CompanyDlgId::RemoveLogo, u"ロゴ削除", 152, 148, 36, 14, kButton},
};

// The span takes its length from the array, so an added control needs no count here, only room:
// the bottom row ends at 202 + 14 = 216 of 225.
constexpr SDialogTemplate s_tmplMain{DialogId::Main,   u"Karvello", u"MS UI Gothic", 9, 0, 0, 315, 225,
                                     s_arrMainControls};
// The height follows the logo box, which ends at 143 + 40 = 183 and leaves 6 units below it.
constexpr SDialogTemplate s_tmplCompanyInfo{
    DialogId::CompanyInfo, u"自社情報", u"MS UI Gothic", 9, 0, 0, 307, 189, s_arrCompanyControls};
} // namespace

const SDialogTemplate& MainDialogTemplate()
{
    return s_tmplMain;
}

const SDialogTemplate& CompanyInfoDialogTemplate()
{
    return s_tmplCompanyInfo;
}
