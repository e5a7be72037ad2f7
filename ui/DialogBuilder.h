#pragma once

#include "DialogTemplates.h"

#include <QFont>
#include <QHash>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

class QDialog;
class QScreen;
class QWidget;

// Dialog base units: the dialog font's average character width and height in pixels.
// A horizontal dialog unit is a quarter of the width, a vertical one an eighth of the
// height.
struct SDialogBaseUnits
{
    int cx = 0;
    int cy = 0;

    QRect MapRect(int x, int y, int w, int h) const;
    QPoint MapPoint(int x, int y) const;
};

// The dialogs ask for the Windows dialog font "MS UI Gothic"; this process draws it with
// an installed Japanese UI font of the same metrics (IPAPGothic), else Noto Sans CJK JP.
// Call once after the application object exists.
void InstallDialogFontSubstitutions();

// The dialog font of a template: its face at its point size.
QFont DialogFont(const SDialogTemplate& tmpl);

// What a desktop's window frame (title bar, borders) takes of the screen around a window's
// client area, at the most that is usual; a window keeps this much room free.
inline constexpr QSize kWindowFrameRoom{16, 48};

// The template's font, smaller where the screen (pScreen's free area, less a frame's room)
// is too small for the program's dialogs at its size: a high scale factor on a small
// screen. The layout keeps its proportions; 6 points is the least.
QFont FitDialogFont(const SDialogTemplate& tmpl, const QScreen* pScreen);
SDialogBaseUnits MeasureBaseUnits(const QFont& font);

// The widgets built from one template, in template order.
class CDialogControls
{
public:
    // The control with this id; null when the template has none. Ids of static
    // controls (-1) are not kept here.
    QWidget* Item(int nId) const { return m_mapById.value(nId); }
    const QList<QWidget*>& All() const { return m_arrControls; }
    SDialogBaseUnits m_units;

private:
    friend CDialogControls BuildDialog(QDialog* pDialog, const SDialogTemplate& tmpl);
    QHash<int, QWidget*> m_mapById;
    QList<QWidget*> m_arrControls;
};

// Gives pDialog the template's caption, font (fitted to its screen) and fixed client size, and creates every
// control as a child at its place, with the Tab order of the template. Push buttons never
// become default buttons by focus; only a default push button is the dialog's default.
// A label that names the next control becomes its buddy, and the control is announced to
// a screen reader by the label's text; names and descriptions the template gives win.
CDialogControls BuildDialog(QDialog* pDialog, const SDialogTemplate& tmpl);

// The name a screen reader announces for a field its label names: the label's text
// without a trailing colon (full-width or not) and without mnemonic ampersands.
QString AccessibleNameOfLabel(const QString& strLabel);

// Gives pWidget the string-table entries a screen reader announces as its name and its
// description; 0 leaves either as it is.
void SetAccessibleTexts(QWidget* pWidget, int nNameId, int nDescriptionId = 0);
