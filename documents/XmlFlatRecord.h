#pragma once

#include "FileSave.h"
#include "XmlReader.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <initializer_list>

// A flat record file: a root element whose direct children each carry one text value.
// The vehicle and company files both follow this rule.
struct SXmlRecordField
{
    const char16_t* pszElement;
    QString* pValue;
    qint64* pnLine = nullptr; // when given: where the element whose text stands begins
};

// Something a record file holds that saving the record would not write back: the
// element whose content would be lost, and the line where it starts.
struct SXmlNotKept
{
    QString strElement;
    qint64 nLine = 0;

    bool operator==(const SXmlNotKept&) const = default;
};

// What a change made under the file's lock (Modify of the record documents) found.
enum class ERecordFile
{
    Missing,    // no file yet: the fields are empty
    Unreadable, // this user may write the file but not read it: the fields are empty
    Loaded,     // it held the record's root: the fields are what it held
    NotARecord, // it is not such a record (another root, not XML, empty)
};

namespace XmlFlatRecord
{
// Empties every field, then reads the file. True when the file held the named root.
// A child's text is taken only from an element directly inside the root; the later of
// two same-named children stands; an error in the XML after the root ends reading with
// what was read so far. *pEnd, when given, tells whether reading reached the end of the
// file or where it stopped; *pNotKept, what the file holds that the fields do not carry
// (an element the record does not know, a value with an element inside, a value split
// by a comment, an earlier same-named child, text directly in the root). Neither
// changes what is read.
bool Load(const QString& strPath, const char16_t* pszRoot, std::initializer_list<SXmlRecordField> fields,
          SXmlReadEnd* pEnd = nullptr, QList<SXmlNotKept>* pNotKept = nullptr);
bool LoadData(const QByteArray& data, const char16_t* pszRoot, std::initializer_list<SXmlRecordField> fields,
              SXmlReadEnd* pEnd = nullptr, QList<SXmlNotKept>* pNotKept = nullptr);

// The file's bytes: the declaration, the root and every field in the given order (empty
// ones too, each with a start and an end tag). False when a value is one XML cannot hold.
bool Write(const char16_t* pszRoot, std::initializer_list<SXmlRecordField> fields, QByteArray* pData);

// Writes the file (see Write); it is replaced only when all was written. A file there
// for which fnMustKeep answers true is first kept as a copy, see SaveFileData.
bool Save(const QString& strPath, const char16_t* pszRoot, std::initializer_list<SXmlRecordField> fields,
          const FnMustKeep& fnMustKeep);

// The body of the record documents' Modify: under the file's lock, fnLoad loads its bytes
// into the document (false: not a record; empty bytes for a file missing or unreadable),
// fnChange changes the fields, and fnWrite makes the new bytes.
bool Modify(const QString& strPath, const std::function<bool(const QByteArray&)>& fnLoad,
            const FnMustKeep& fnMustKeep, const std::function<bool(ERecordFile eFile)>& fnChange,
            const std::function<bool(QByteArray*)>& fnWrite, int nLockWaitMs);

// Whether a file holding current would lose something when saved over, as the document
// that loaded it tells (reading stopped before the end, or something is not kept).
bool LosesData(const QByteArray& current, const SXmlReadEnd& end, const QList<SXmlNotKept>& arrNotKept);
} // namespace XmlFlatRecord
