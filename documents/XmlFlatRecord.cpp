#include "XmlFlatRecord.h"

#include "XmlReader.h"
#include "XmlWriter.h"

#include <span>
#include <vector>

namespace
{
using FieldSpan = std::span<const SXmlRecordField>;

int FieldIndex(QStringView strElement, FieldSpan fields)
{
    for (std::size_t i = 0; i < fields.size(); ++i)
    {
        if (strElement == fields[i].pszElement)
            return int(i);
    }
    return -1;
}

// Reads the record. *pEnd tells whether all of the file was read; a field's value held
// in a CDATA section, which the record does not take, counts as reading that stopped
// there, as a save would lose it like what follows a damage.
bool LoadFrom(CXmlReader& reader, const char16_t* pszRoot, FieldSpan fields, SXmlReadEnd* pEnd,
              QList<SXmlNotKept>* pNotKept)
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
    reader.SetElementPlaces(true);
    int nDepth = 0;
    bool bInsideRoot = false;
    bool bRootSeen = false;
    QString strElement;
    QString strValue;

    // The child of the root being read: its field (-1: none the record knows), where it
    // starts, how many runs of text it held, and whether its loss has been noted.
    int nField = -1;
    qint64 nChildLine = 0;
    int nTexts = 0;
    bool bChildNoted = false;
    qint64 nRootLine = 0;
    bool bRootTextNoted = false;
    std::vector<qint64> arrTextLine(fields.size(), 0); // of the child whose text stands; 0: none yet
    const auto note = [&](const QString& strName, qint64 nLine)
    {
        if (pNotKept)
            pNotKept->append(SXmlNotKept{strName, nLine});
    };
    const auto noteChild = [&]
    {
        if (!bChildNoted)
            note(QString::fromUtf16(fields[std::size_t(nField)].pszElement), nChildLine);
        bChildNoted = true;
    };

    EXmlNodeType eType;
    while (reader.Read(&eType) == EXmlResult::Ok)
    {
        switch (eType)
        {
        case EXmlNodeType::Element:
        {
            if (!reader.GetLocalName(&strElement))
                return finish(false);
            qint64 nLine = 0;
            qint64 nColumn = 0;
            reader.GetElementPlace(&nLine, &nColumn);
            if (nDepth == 0 && strElement == pszRoot)
            {
                bInsideRoot = bRootSeen = true;
                nRootLine = nLine;
            }
            else if (bInsideRoot && nDepth == 1)
            {
                nField = FieldIndex(strElement, fields);
                nChildLine = nLine;
                nTexts = 0;
                bChildNoted = nField < 0;
                if (nField < 0)
                    note(strElement, nLine);
            }
            else if (bInsideRoot && nDepth >= 2 && nField >= 0)
                noteChild(); // an element inside a value: only the text around it is kept
            ++nDepth;
            break;
        }
        case EXmlNodeType::Text:
            if (!reader.GetValue(&strValue))
                return finish(false);
            if (bInsideRoot && nDepth == 2 && nField >= 0)
            {
                QString& strMember = *fields[std::size_t(nField)].pValue;
                qint64& nTextLine = arrTextLine[std::size_t(nField)];
                // A second run in one child (split by a comment, say) replaces the first;
                // a later same-named child replaces an earlier one's other text.
                if (++nTexts > 1)
                    noteChild();
                else if (nTextLine > 0 && strMember != strValue)
                    note(QString::fromUtf16(fields[std::size_t(nField)].pszElement), nTextLine);
                nTextLine = nChildLine;
                if (fields[std::size_t(nField)].pnLine)
                    *fields[std::size_t(nField)].pnLine = nChildLine;
                strMember = strValue;
            }
            else if (bInsideRoot && nDepth == 1 && !std::exchange(bRootTextNoted, true))
                note(QString::fromUtf16(pszRoot), nRootLine);
            break;
        case EXmlNodeType::CData:
            if (untaken.bReachedEnd && bInsideRoot && nDepth == 2 && !reader.Value().isEmpty() && nField >= 0)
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
    {
        field.pValue->clear();
        if (field.pnLine)
            *field.pnLine = 0;
    }
}

FieldSpan Span(std::initializer_list<SXmlRecordField> fields)
{
    return FieldSpan(fields.begin(), fields.size());
}

void ClearResults(SXmlReadEnd* pEnd, QList<SXmlNotKept>* pNotKept)
{
    if (pEnd)
        *pEnd = SXmlReadEnd();
    if (pNotKept)
        pNotKept->clear();
}
} // namespace

bool XmlFlatRecord::Load(const QString& strPath, const char16_t* pszRoot,
                         std::initializer_list<SXmlRecordField> fields, SXmlReadEnd* pEnd,
                         QList<SXmlNotKept>* pNotKept)
{
    ClearFields(Span(fields));
    ClearResults(pEnd, pNotKept);
    CXmlReader reader;
    if (!reader.SetInput(strPath))
        return false;
    return LoadFrom(reader, pszRoot, Span(fields), pEnd, pNotKept);
}

bool XmlFlatRecord::LoadData(const QByteArray& data, const char16_t* pszRoot,
                             std::initializer_list<SXmlRecordField> fields, SXmlReadEnd* pEnd,
                             QList<SXmlNotKept>* pNotKept)
{
    ClearFields(Span(fields));
    ClearResults(pEnd, pNotKept);
    CXmlReader reader;
    reader.SetInputData(data);
    return LoadFrom(reader, pszRoot, Span(fields), pEnd, pNotKept);
}

bool XmlFlatRecord::Write(const char16_t* pszRoot, std::initializer_list<SXmlRecordField> fields,
                          QByteArray* pData)
{
    CXmlWriter writer;
    writer.SetMemoryOutput();
    writer.SetIndent(true);
    if (!writer.WriteStartDocument() || !writer.WriteStartElement(QString::fromUtf16(pszRoot)))
        return false;
    for (const SXmlRecordField& field : fields)
    {
        if (!writer.WriteElementString(QString::fromUtf16(field.pszElement), *field.pValue))
            return false;
    }
    if (!writer.WriteFullEndElement() || !writer.WriteEndDocument())
        return false;
    const std::optional<QByteArray> data = writer.Data();
    if (!data)
        return false;
    *pData = *data;
    return true;
}

bool XmlFlatRecord::Save(const QString& strPath, const char16_t* pszRoot,
                         std::initializer_list<SXmlRecordField> fields, const FnMustKeep& fnMustKeep)
{
    if (!FileMayBeWritten(strPath))
        return false;
    QByteArray data;
    return Write(pszRoot, fields, &data) && SaveFileData(strPath, data, fnMustKeep);
}

bool XmlFlatRecord::LosesData(const QByteArray& current, const SXmlReadEnd& end,
                              const QList<SXmlNotKept>& arrNotKept)
{
    // What a damaged file holds past the damage is read by nobody: kept aside, it is not lost.
    return !current.isEmpty() && (!end.bReachedEnd || !arrNotKept.isEmpty());
}

bool XmlFlatRecord::Modify(const QString& strPath, const std::function<bool(const QByteArray&)>& fnLoad,
                           const FnMustKeep& fnMustKeep,
                           const std::function<bool(ERecordFile eFile)>& fnChange,
                           const std::function<bool(QByteArray*)>& fnWrite, int nLockWaitMs)
{
    const FnModify fnModify = [&](const SCurrentFile& current, SFileChange* pChange)
    {
        ERecordFile eFile = current.bExists ? ERecordFile::Unreadable : ERecordFile::Missing;
        if (current.bExists && current.bReadable)
            eFile = fnLoad(current.data) ? ERecordFile::Loaded : ERecordFile::NotARecord;
        else
            fnLoad(QByteArray());
        if (!fnChange(eFile))
            return false;
        pChange->bKeepOld = current.bExists && fnMustKeep(current.data);
        return fnWrite(&pChange->data);
    };
    return ModifyFileData(strPath, fnModify, nLockWaitMs);
}
