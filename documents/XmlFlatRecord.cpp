#include "XmlFlatRecord.h"

#include "FileSave.h"
#include "XmlReader.h"
#include "XmlWriter.h"

#include <span>
#include <vector>

namespace
{
using FieldSpan = std::span<const SXmlRecordField>;

bool IsField(const QString& strElement, FieldSpan fields)
{
    for (const SXmlRecordField& field : fields)
    {
        if (strElement == field.pszElement)
            return true;
    }
    return false;
}

// Reads the record. *pEnd tells whether all of the file was read; a field's value held
// in a CDATA section, which the record does not take, counts as reading that stopped
// there, as a save would lose it like what follows a damage.
bool LoadFrom(CXmlReader& reader, const char16_t* pszRoot, FieldSpan fields, SXmlReadEnd* pEnd)
{
    SXmlReadEnd untaken;
    untaken.bReachedEnd = true;
    const auto finish = [&](bool bResult)
    {
        if (pEnd)
        {
            *pEnd = reader.ReadEnd();
            if (pEnd->bReachedEnd && !untaken.bReachedEnd)
                *pEnd = untaken;
        }
        return bResult;
    };
    int nDepth = 0;
    bool bInsideRoot = false;
    bool bRootSeen = false;
    QString strElement;
    QString strValue;

    EXmlNodeType eType;
    while (reader.Read(&eType) == EXmlResult::Ok)
    {
        switch (eType)
        {
        case EXmlNodeType::Element:
            if (!reader.GetLocalName(&strElement))
                return finish(false);
            if (nDepth == 0 && strElement == pszRoot)
                bInsideRoot = bRootSeen = true;
            ++nDepth;
            break;
        case EXmlNodeType::Text:
            if (!reader.GetValue(&strValue))
                return finish(false);
            if (bInsideRoot && nDepth == 2)
            {
                for (const SXmlRecordField& field : fields)
                {
                    if (strElement == field.pszElement)
                    {
                        *field.pValue = strValue;
                        break;
                    }
                }
            }
            break;
        case EXmlNodeType::CData:
            if (untaken.bReachedEnd && bInsideRoot && nDepth == 2 && !reader.Value().isEmpty() &&
                IsField(strElement, fields))
            {
                untaken.bReachedEnd = false;
                reader.GetCDataPlace(&untaken.nLine, &untaken.nColumn);
            }
            break;
        case EXmlNodeType::EndElement:
            // A self-closing child arrives as a start and an end, so the depth stays right.
            if (nDepth > 0 && --nDepth == 0)
                bInsideRoot = false;
            break;
        default:
            break;
        }
    }
    return finish(bRootSeen);
}

void ClearFields(FieldSpan fields)
{
    for (const SXmlRecordField& field : fields)
        field.pValue->clear();
}

FieldSpan Span(std::initializer_list<SXmlRecordField> fields)
{
    return FieldSpan(fields.begin(), fields.size());
}

// True when a file holding current would lose something if saved over: reading it stops
// before its end, or a field's value is one the record does not take.
bool LosesDataWhenReplaced(const QByteArray& current, const char16_t* pszRoot, FieldSpan fields)
{
    if (current.isEmpty())
        return false;
    std::vector<QString> arrValues(fields.size());
    std::vector<SXmlRecordField> arrFields;
    for (std::size_t i = 0; i < fields.size(); ++i)
        arrFields.push_back({fields[i].pszElement, &arrValues[i]});
    CXmlReader reader;
    reader.SetInputData(current);
    SXmlReadEnd end;
    LoadFrom(reader, pszRoot, arrFields, &end);
    return !end.bReachedEnd;
}
} // namespace

bool XmlFlatRecord::Load(const QString& strPath, const char16_t* pszRoot,
                         std::initializer_list<SXmlRecordField> fields, SXmlReadEnd* pEnd)
{
    ClearFields(Span(fields));
    if (pEnd)
        *pEnd = SXmlReadEnd();
    CXmlReader reader;
    if (!reader.SetInput(strPath))
        return false;
    return LoadFrom(reader, pszRoot, Span(fields), pEnd);
}

bool XmlFlatRecord::LoadData(const QByteArray& data, const char16_t* pszRoot,
                             std::initializer_list<SXmlRecordField> fields, SXmlReadEnd* pEnd)
{
    ClearFields(Span(fields));
    CXmlReader reader;
    reader.SetInputData(data);
    return LoadFrom(reader, pszRoot, Span(fields), pEnd);
}

bool XmlFlatRecord::Save(const QString& strPath, const char16_t* pszRoot,
                         std::initializer_list<SXmlRecordField> fields)
{
    CXmlWriter writer;
    if (!writer.SetOutput(strPath))
        return false;
    writer.SetIndent(true);
    if (!writer.WriteStartDocument() || !writer.WriteStartElement(QString::fromUtf16(pszRoot)))
        return false;
    for (const SXmlRecordField& field : fields)
    {
        if (!writer.WriteElementString(QString::fromUtf16(field.pszElement), *field.pValue))
            return false;
    }
    // What a damaged file holds past the damage is read by nobody: kept aside, it is not lost.
    const FnMustKeep fnDamaged = [pszRoot, fields](const QByteArray& current)
    { return LosesDataWhenReplaced(current, pszRoot, Span(fields)); };
    return writer.WriteFullEndElement() && writer.WriteEndDocument() && writer.Flush(fnDamaged);
}
