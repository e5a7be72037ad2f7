#include "XmlFlatRecord.h"

#include "XmlReader.h"
#include "XmlWriter.h"

namespace
{
bool LoadFrom(CXmlReader& reader, const char16_t* pszRoot, std::initializer_list<SXmlRecordField> fields)
{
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
                return false;
            if (nDepth == 0 && strElement == pszRoot)
                bInsideRoot = bRootSeen = true;
            ++nDepth;
            break;
        case EXmlNodeType::Text:
            if (!reader.GetValue(&strValue))
                return false;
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
        case EXmlNodeType::EndElement:
            // A self-closing child arrives as a start and an end, so the depth stays right.
            if (nDepth > 0 && --nDepth == 0)
                bInsideRoot = false;
            break;
        default:
            break;
        }
    }
    return bRootSeen;
}

void ClearFields(std::initializer_list<SXmlRecordField> fields)
{
    for (const SXmlRecordField& field : fields)
        field.pValue->clear();
}
} // namespace

bool XmlFlatRecord::Load(const QString& strPath, const char16_t* pszRoot,
                         std::initializer_list<SXmlRecordField> fields)
{
    ClearFields(fields);
    CXmlReader reader;
    if (!reader.SetInput(strPath))
        return false;
    return LoadFrom(reader, pszRoot, fields);
}

bool XmlFlatRecord::LoadData(const QByteArray& data, const char16_t* pszRoot,
                             std::initializer_list<SXmlRecordField> fields)
{
    ClearFields(fields);
    CXmlReader reader;
    reader.SetInputData(data);
    return LoadFrom(reader, pszRoot, fields);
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
    return writer.WriteFullEndElement() && writer.WriteEndDocument() && writer.Flush();
}
