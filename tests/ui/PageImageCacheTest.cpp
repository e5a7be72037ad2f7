// The preview's page images, without a window: this program is built without widgets.
#include "PageImageCache.h"

#ifdef QT_WIDGETS_LIB
#error "The page image cache is tested without widgets."
#endif

#include <QColor>

#include <vector>

#include <gtest/gtest.h>

namespace
{
// 100 x 100 images take 40000 bytes each: the budget keeps three of them.
constexpr qint64 kBudget = 3 * 40000;
const QSize kSize(100, 100);

// Draws pages as images of one colour per page and notes each page it drew.
class PageImageCacheTest : public ::testing::Test
{
protected:
    CPageImageCache m_cache{[this](int nPage, QSize size)
                            {
                                m_arrDrawn.push_back(nPage);
                                QImage image(size, QImage::Format_RGB32);
                                image.fill(QColor::fromHsv(nPage * 30 % 360, 255, 255));
                                return image;
                            },
                            kBudget};
    std::vector<int> m_arrDrawn;

    // Asks for each page in turn; returns the pages drawn for it.
    std::vector<int> Ask(const std::vector<int>& arrPage, QSize size = kSize)
    {
        m_arrDrawn.clear();
        for (int nPage : arrPage)
        {
            const QImage* pImage = m_cache.PageImage(nPage, size);
            EXPECT_NE(pImage, nullptr);
            if (pImage)
            {
                EXPECT_EQ(pImage->pixel(0, 0), QColor::fromHsv(nPage * 30 % 360, 255, 255).rgb()) << nPage;
            }
        }
        return m_arrDrawn;
    }
};

TEST_F(PageImageCacheTest, PagesAreDrawnOnceAndTheLeastRecentlyUsedGoFirst)
{
    const struct
    {
        const char* pszStep;
        std::vector<int> arrAsked;
        std::vector<int> arrDrawn;
    } kSteps[] = {
        {"first view", {1, 2, 3}, {1, 2, 3}},
        {"kept", {3, 2, 1}, {}},
        {"page 3, now the oldest, gives way to page 4", {4}, {4}},
        {"the others stay", {1, 2, 4}, {}},
        {"page 3 is drawn again", {3}, {3}},
    };
    for (const auto& step : kSteps)
    {
        SCOPED_TRACE(step.pszStep);
        EXPECT_EQ(Ask(step.arrAsked), step.arrDrawn);
        EXPECT_EQ(m_cache.Count(), 3);
        EXPECT_EQ(m_cache.Bytes(), kBudget);
    }
}

TEST_F(PageImageCacheTest, AnotherSizeIsAnotherImage)
{
    EXPECT_EQ(Ask({1}), std::vector<int>{1});
    EXPECT_EQ(Ask({1}, QSize(50, 50)), std::vector<int>{1});
    EXPECT_EQ(m_cache.PageImage(1, QSize(50, 50))->size(), QSize(50, 50));
    EXPECT_EQ(m_cache.Count(), 2);
    EXPECT_EQ(Ask({1}), std::vector<int>{});
}

TEST_F(PageImageCacheTest, ImageOfMoreThanHalfTheBudgetIsNotDrawnOrKept)
{
    Ask({1, 2});
    m_arrDrawn.clear();
    // 123 x 123 x 4 bytes is just over half the budget, 122 x 122 x 4 just under it.
    EXPECT_EQ(m_cache.PageImage(3, QSize(123, 123)), nullptr);
    EXPECT_TRUE(m_arrDrawn.empty());
    EXPECT_EQ(m_cache.Count(), 2);
    ASSERT_NE(m_cache.PageImage(3, QSize(122, 122)), nullptr);
    // Page 1, the oldest, went to make room for it.
    EXPECT_EQ(m_cache.Count(), 2);
    EXPECT_LE(m_cache.Bytes(), kBudget);
    EXPECT_EQ(Ask({2}), std::vector<int>{});
    EXPECT_EQ(Ask({1}), std::vector<int>{1});
}

TEST_F(PageImageCacheTest, ClearForgetsEveryImage)
{
    Ask({1, 2});
    m_cache.Clear();
    EXPECT_EQ(m_cache.Count(), 0);
    EXPECT_EQ(m_cache.Bytes(), 0);
    EXPECT_EQ(Ask({1, 2}), (std::vector<int>{1, 2}));
}
} // namespace
