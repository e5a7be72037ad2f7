#pragma once

#include "XmlReader.h"

#include <QByteArray>
#include <QString>

#include <initializer_list>

// A flat record file: a root element whose direct children each carry one text value.
// The vehicle and company files both follow this rule.
struct SXmlRecordField
{
    const char16_t* pszElement;
    QString* pValue;
};

namespace XmlFlatRecord
{
// Empties every field, then reads the file. True when the file held the named root.
// A child's text is taken only from an element directly inside the root; the later of
// two same-named children stands; an error in the XML after the root ends reading with
// what was read so far. *pEnd, when given, tells whether reading reached the end of the
// file or where it stopped; the result does not depend on it.
bool Load(const QString& strPath, const char16_t* pszRoot, std::initializer_list<SXmlRecordField> fields,
          SXmlReadEnd* pEnd = nullptr);
bool LoadData(const QByteArray& data, const char16_t* pszRoot, std::initializer_list<SXmlRecordField> fields,
              SXmlReadEnd* pEnd = nullptr);

// Writes the declaration, the root and every field in the given order (empty ones too,
// each with a start and an end tag). The file is replaced only when all was written. A
// file there that does not read to its end (what it holds after the damage would be
// lost) is first kept as a copy, see SaveFileData.
bool Save(const QString& strPath, const char16_t* pszRoot, std::initializer_list<SXmlRecordField> fields);
} // namespace XmlFlatRecord
