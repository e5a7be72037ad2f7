#include "DialogBuilder.h"

#include "StringTable.h"

#include <QDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <limits>

namespace
{
// Rounded a * b / c for non-negative values, as the platform's dialog-unit mapping does.
int MulDiv(int a, int b, int c)
{
    return static_cast<int>((static_cast<long long>(a) * b * 2 + c) / (2LL * c));
}

QWidget* CreateControl(const SDialogControl& ctl, QWidget* pParent)
{
    const QString strText = QString::fromUtf16(ctl.pszText);
    switch (ctl.eKind)
    {
    case EControlKind::GroupBox:
    {
        auto* pBox = new QGroupBox(strText, pParent);
        pBox->setFocusPolicy(Qt::NoFocus);
        // The frame line runs through the middle of the title, as in the template's
        // platform, so the frame sits where the template's box is, not a line lower.
        const int nHalfText = QFontMetrics(pParent->font()).height() / 2;
        pBox->setStyleSheet(QStringLiteral("QGroupBox { border: 1px solid palette(mid); border-radius: 2px;"
                                           " margin-top: %1px; }"
                                           "QGroupBox::title { subcontrol-origin: margin;"
                                           " subcontrol-position: top left; left: 6px; padding: 0 2px; }")
                                .arg(nHalfText));
        return pBox;
    }
    case EControlKind::Label:
    {
        auto* pLabel = new QLabel(strText, pParent);
        Qt::Alignment align = (ctl.nStyle & ControlStyle::RightAligned) ? Qt::AlignRight : Qt::AlignLeft;
        align |= (ctl.nStyle & ControlStyle::VCentred) ? Qt::AlignVCenter : Qt::AlignTop;
        pLabel->setAlignment(align);
        pLabel->setTextFormat(Qt::PlainText);
        return pLabel;
    }
    case EControlKind::Edit:
    {
        auto* pEdit = new QLineEdit(strText, pParent);
        // The texts have no length limit of their own; QLineEdit's default would cut them.
        pEdit->setMaxLength(std::numeric_limits<int>::max());
        pEdit->setFrame(ctl.nStyle & ControlStyle::Bordered);
        return pEdit;
    }
    case EControlKind::Picture:
    {
        auto* pPicture = new QLabel(pParent);
        pPicture->setAlignment(Qt::AlignCenter);
        if (ctl.nStyle & ControlStyle::Bordered)
            pPicture->setFrameShape(QFrame::StyledPanel);
        return pPicture;
    }
    case EControlKind::PushButton:
    case EControlKind::DefaultPushButton:
    {
        auto* pButton = new QPushButton(strText, pParent);
        // A focused auto-default button would take Enter; only the template's default
        // push button may.
        pButton->setAutoDefault(false);
        pButton->setDefault(ctl.eKind == EControlKind::DefaultPushButton);
        return pButton;
    }
    }
    return nullptr;
}
} // namespace

void InstallDialogFontSubstitutions()
{
    QFont::insertSubstitutions(QStringLiteral("MS UI Gothic"),
                               {QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP")});
}

QRect SDialogBaseUnits::MapRect(int x, int y, int w, int h) const
{
    const QPoint pt = MapPoint(x, y);
    return QRect(pt, QSize(MulDiv(w, cx, 4), MulDiv(h, cy, 8)));
}

QPoint SDialogBaseUnits::MapPoint(int x, int y) const
{
    return QPoint(MulDiv(x, cx, 4), MulDiv(y, cy, 8));
}

QFont DialogFont(const SDialogTemplate& tmpl)
{
    QFont font(QString::fromUtf16(tmpl.pszFontFace));
    font.setPointSize(tmpl.nFontPoints);
    return font;
}

QFont FitDialogFont(const SDialogTemplate& tmpl, const QScreen* pScreen)
{
    QFont font = DialogFont(tmpl);
    if (!pScreen)
        return font;
    const QSize sizeFree = pScreen->availableGeometry().size() - kWindowFrameRoom;
    // Both dialogs get the same font, so that the company dialog over the main one does not
    // look larger than it.
    const auto Fits = [&sizeFree](const QFont& fontTried)
    {
        const SDialogBaseUnits units = MeasureBaseUnits(fontTried);
        for (const SDialogTemplate* pTemplate : {&MainDialogTemplate(), &CompanyInfoDialogTemplate()})
        {
            const QSize sizeClient = units.MapRect(0, 0, pTemplate->cx, pTemplate->cy).size();
            if (sizeClient.width() > sizeFree.width() || sizeClient.height() > sizeFree.height())
                return false;
        }
        return true;
    };
    constexpr qreal kLeastPoints = 6.0;
    while (font.pointSizeF() > kLeastPoints && !Fits(font))
        font.setPointSizeF(std::max(kLeastPoints, font.pointSizeF() - 0.5));
    return font;
}

SDialogBaseUnits MeasureBaseUnits(const QFont& font)
{
    // The average width of the Latin letters, rounded as the platform rounds it.
    const QFontMetrics fm(font);
    const int nWidth =
        fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return SDialogBaseUnits{(nWidth / 26 + 1) / 2, fm.height()};
}

QString AccessibleNameOfLabel(const QString& strLabel)
{
    // "&&" stands for one ampersand; a single one marks the mnemonic and is not heard.
    QString strName;
    strName.reserve(strLabel.size());
    for (qsizetype i = 0; i < strLabel.size(); ++i)
    {
        if (strLabel[i] == u'&' && ++i == strLabel.size())
            break;
        strName.append(strLabel[i]);
    }
    // Blanks around the colon go too; isSpace() takes the full-width one (U+3000) as well.
    qsizetype nEnd = strName.size();
    while (nEnd > 0 && strName[nEnd - 1].isSpace())
        --nEnd;
    if (nEnd > 0 && (strName[nEnd - 1] == u':' || strName[nEnd - 1] == QChar(0xFF1A)))
        --nEnd;
    while (nEnd > 0 && strName[nEnd - 1].isSpace())
        --nEnd;
    strName.truncate(nEnd);
    return strName;
}

void SetAccessibleTexts(QWidget* pWidget, int nNameId, int nDescriptionId)
{
    if (nNameId != 0)
        pWidget->setAccessibleName(LoadString(nNameId));
    if (nDescriptionId != 0)
        pWidget->setAccessibleDescription(LoadString(nDescriptionId));
}

CDialogControls BuildDialog(QDialog* pDialog, const SDialogTemplate& tmpl)
{
    CDialogControls controls;
    const QFont font = FitDialogFont(tmpl, pDialog->screen());
    pDialog->setFont(font);
    pDialog->setWindowTitle(QString::fromUtf16(tmpl.pszCaption));
    controls.m_units = MeasureBaseUnits(font);
    const QRect rectClient = controls.m_units.MapRect(0, 0, tmpl.cx, tmpl.cy);
    pDialog->setFixedSize(rectClient.size());

    QWidget* pPrevTabStop = nullptr;
    for (const SDialogControl& ctl : tmpl.arrControls)
    {
        QWidget* pWidget = CreateControl(ctl, pDialog);
        pWidget->setGeometry(controls.m_units.MapRect(ctl.x, ctl.y, ctl.cx, ctl.cy));
        pWidget->setObjectName(ctl.nId == DialogId::Static
                                   ? QStringLiteral("static%1").arg(controls.m_arrControls.size())
                                   : QStringLiteral("ctl%1").arg(ctl.nId));
        if (ctl.nStyle & ControlStyle::TabStop)
        {
            pWidget->setFocusPolicy(Qt::StrongFocus);
            if (pPrevTabStop)
                QWidget::setTabOrder(pPrevTabStop, pWidget);
            pPrevTabStop = pWidget;
        }
        else if (ctl.eKind != EControlKind::Label)
            pWidget->setFocusPolicy(Qt::NoFocus);
        controls.m_arrControls.append(pWidget);
        if (ctl.nId != DialogId::Static)
            controls.m_mapById.insert(ctl.nId, pWidget);
    }

    // Qt would name a label's buddy by the label's text with its colon; the name is set
    // here instead, so that a reader hears the field's name alone.
    for (size_t i = 0; i < tmpl.arrControls.size(); ++i)
    {
        const SDialogControl& ctl = tmpl.arrControls[i];
        QWidget* pWidget = controls.m_arrControls[qsizetype(i)];
        auto* pLabel = qobject_cast<QLabel*>(pWidget);
        if (pLabel && (ctl.nStyle & ControlStyle::NamesNext) && i + 1 < tmpl.arrControls.size())
        {
            QWidget* pNamed = controls.m_arrControls[qsizetype(i + 1)];
            pLabel->setBuddy(pNamed);
            pNamed->setAccessibleName(AccessibleNameOfLabel(pLabel->text()));
        }
        SetAccessibleTexts(pWidget, ctl.nNameId, ctl.nDescriptionId);
    }
    return controls;
}
