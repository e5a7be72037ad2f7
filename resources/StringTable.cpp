/*
 * Maps string numbers to the program's user-visible texts, kept in one constant table ordered by
 * id. LoadString finds an entry by binary search and converts it from UTF-8 to a new QString.
 */
#include "StringTable.h"

#include <algorithm>
#include <iterator>

namespace
{
struct SStringEntry
{
    int nId;
    const char* pszText; // UTF-8
};

// Sorted by id.
constexpr SStringEntry s_arrStrings[] = {
    {1000, "診断ファイルを指定してください。"},
    {1001, "診断ファイルのオープンに失敗しました。"},
    {1002, "自己診断ファイルが選択されていません。"},
    {1003, "他のプリンタを選択してください。"},
    {1004, "車両情報ファイルのオープンに失敗しました。"},
    {1005, "印刷に失敗しました。"},
    {1006, "車両情報ファイルの保存に失敗しました。"},
    {1007, "自社情報の保存に失敗しました。"},
    {1009, "PDFファイルの保存に失敗しました。"},
    {1010, "修理前の"},
    {1011, "修理後の"},
    {2000, "診断レポート"},
    {2001, "メール ： "},
    {2002, "TEL ： "},
    {2003, "FAX ： "},
    {2004, "〒"},
    {2005, "お客様名 ： "},
    {2006, "メーカー ： "},
    {2007, "車種 ： "},
    {2008, "登録番号 ： "},
    {2009, "車台番号 ： "},
    {2010, "車両型式 ： "},
    {2011, "診断日 ： "},
    {2012, "診断結果 ： "},
    {2013, "システム"},
    {2014, "故障コード"},
    {2015, "内容"},
    {2016, "なし"},
    {2017, "診断XMLファイル"},
    {2018, "車両情報ファイル"},
    {2019, "【愛車診断レポート】"},
    {2020, "担当者："},
    {2021, "使用テスタ："},
    {2022, "印刷プレビュー"},
    {2023, "印刷..."},
    {2024, "PDF保存..."},
    {2025, "閉じる"},
    {2026, "プリンタ: "},
    {2027, "PDF (A4)"},
    {2028, "PDFファイル"},
    {2029, "ページ全体"},
    {2030, "幅に合わせる"},
    {2031, "最初のページ"},
    {2032, "前のページ"},
    {2033, "次のページ"},
    {2034, "最後のページ"},
    {2035, "拡大"},
    {2036, "縮小"},
    {2040, "【修理前後比較レポート】"},
    {2041, "比較結果 ： "},
    {2042, "状態"},
    {2043, "解消"},
    {2044, "残存"},
    {2045, "新規"},
    {2046, " → "},
    {2047, "%1 %2件"},
    {2048, "　"},
    {2049, "比較..."},
    {2050, "比較解除"},
};

// The binary search in LoadString relies on this order, so an entry put in the wrong place stops
// the build. Equal neighbours pass the check; the search would then find the first of them.
static_assert(std::is_sorted(std::begin(s_arrStrings), std::end(s_arrStrings),
                             [](const SStringEntry& a, const SStringEntry& b) { return a.nId < b.nId; }));
} // namespace

QString LoadString(int nId)
{
    const auto it = std::lower_bound(std::begin(s_arrStrings), std::end(s_arrStrings), nId,
                                     [](const SStringEntry& e, int n) { return e.nId < n; });
    // lower_bound gives the first id not below nId, which need not be nId: 1008 lands on 1009 and
    // so returns a null QString. The end test must come first, since an id above 2050 leaves no
    // entry to read.
    if (it == std::end(s_arrStrings) || it->nId != nId)
        return QString();
    return QString::fromUtf8(it->pszText);
}
