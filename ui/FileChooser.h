#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// What a file command asks of its file chooser.
struct SFileChooserRequest
{
    enum EMode
    {
        kOpen,
        kSave,
    };
    EMode eMode = kOpen;
    // Entries "display text|pattern|", closed by an empty entry: "Text (*.vix)|*.vix||".
    QString strFilter;
    // Added to a chosen name that does not end with it in any case ("my.car" becomes
    // "my.car.vix"); a file to open that exists under the name as typed keeps it.
    QString strDefaultExt;
    // Proposed file name (no folder); empty for none.
    QString strInitialName;
    // Folder the chooser opens in; empty for the chooser's usual place.
    QString strInitialFolder;
};

// A modal file chooser. Returns true with the chosen file's full path when the user
// confirmed a choice; cancelling, closing or a failure of the chooser give false. Save
// mode asks before an existing file is replaced. Tests answer with a fake.
class CFileChooser
{
public:
    virtual ~CFileChooser() = default;
    virtual bool ChooseFile(const SFileChooserRequest& request, QString* pstrPath) = 0;
};

// The name filters of the widget file dialog for a filter of "text|pattern|" entries.
QStringList ConvertFileFilter(const QString& strFilter);

// The real chooser: Qt's file dialog, modal over its parent.
class CDialogFileChooser : public CFileChooser
{
public:
    explicit CDialogFileChooser(QWidget* pParent) : m_pParent(pParent) {}
    bool ChooseFile(const SFileChooserRequest& request, QString* pstrPath) override;

private:
    QWidget* m_pParent;
};
