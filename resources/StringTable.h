#pragma once

#include <QString>

// Every user-visible text of the program's own, loaded by number.
namespace StringId
{
enum : int
{
    MsgNoDiagFile = 1000,
    MsgDiagOpenFailed = 1001,
    MsgNoDiagnosis = 1002,
    MsgSelectOtherPrinter = 1003,
    MsgVehicleOpenFailed = 1004,
    MsgPrintFailed = 1005,
    MsgVehicleSaveFailed = 1006,
    MsgCompanySaveFailed = 1007,
    MsgTooManyPages = 1008,
    MsgPdfSaveFailed = 1009,
    // Put before messages 1000-1002 to say which file of a comparison failed.
    MsgBeforeFile = 1010,
    MsgAfterFile = 1011,
    // karvello-report set: --user and --site name company files only.
    MsgSetPlaceCompanyOnly = 1030,
    // Why a record file was not saved, and what was kept (karvello-report set).
    MsgReadStopped = 1040,     // %1 file, %2 line, %3 column
    MsgDamagedCopyKept = 1041, // %1 the copy
    TextNotARegularFile = 1042,
    TextFileBusy = 1043,
    MsgNotKept = 1044,       // %1 file, %2 the places (TextNotKeptPlace, joined)
    TextNotKeptPlace = 1045, // %1 element, %2 line
    // The company dialog's OK when the file changed on disk since the dialog read it.
    MsgCompanyChangedOnDisk = 1046,
    MsgMailFailed = 1050,
    MsgImageOpenFailed = 1051,
    // A diagnosis file that stopped being readable part of the way; %1 the line.
    MsgDiagReadStopped = 1060,

    DocumentName = 2000,
    LabelEMail = 2001,
    LabelTel = 2002,
    LabelFax = 2003,
    LabelZipCode = 2004,
    LabelCustomerName = 2005,
    LabelVehicleMaker = 2006,
    LabelVehicleName = 2007,
    LabelRegistrationNumber = 2008,
    LabelChassisNumber = 2009,
    LabelVehicleModel = 2010,
    LabelDiagnosisDate = 2011,
    LabelDiagnosisResult = 2012,
    HeaderSystem = 2013,
    HeaderFaultCode = 2014,
    HeaderDescription = 2015,
    TextNone = 2016,
    FileKindDiagnosis = 2017,
    FileKindVehicle = 2018,
    ReportTitle = 2019,
    LabelPerson = 2020,
    LabelTester = 2021,
    PreviewTitle = 2022,
    PreviewPrint = 2023,
    PreviewSavePdf = 2024,
    PreviewClose = 2025,
    PreviewPrinterPrefix = 2026,
    PreviewPdfDevice = 2027,
    FileKindPdf = 2028,
    PreviewFitPage = 2029,
    PreviewFitWidth = 2030,
    PreviewFirstPage = 2031,
    PreviewPreviousPage = 2032,
    PreviewNextPage = 2033,
    PreviewLastPage = 2034,
    PreviewZoomIn = 2035,
    PreviewZoomOut = 2036,

    CompareTitle = 2040,
    LabelCompareResult = 2041,
    HeaderStatus = 2042,
    TextCleared = 2043,
    TextRemaining = 2044,
    TextNew = 2045,
    TextDateArrow = 2046,
    TextStatusCount = 2047, // %1 status, %2 count
    TextStatusCountSeparator = 2048,
    PreviewCompare = 2049,
    PreviewUncompare = 2050,
    TextUnchecked = 2051,
    PreviewMail = 2060,
    FileKindImage = 2061,

    // What a screen reader announces for controls whose own text does not say it.
    NameBrowseDiagFile = 2100,
    NameZoom = 2101,
    NamePageNumber = 2102,
    NamePageCount = 2103, // %1 page count
    NamePageView = 2104,
    DescDiagFile = 2110,
    DescBrowseDiagFile = 2111,

    // The scan history.
    MsgHistoryNewerSchema = 3000,
    MsgHistoryUnavailable = 3001,
    MsgHistoryNoPrevious = 3002,
    MsgHistoryNotFound = 3003,
    TextHistoryPending = 3004,
    MsgHistoryNotKept = 3005,
    HistoryTitle = 3010,
    HistorySearch = 3011,
    HistoryColumnIssued = 3012,
    HistoryColumnDiagnosisDate = 3013,
    HistoryColumnCustomer = 3014,
    HistoryColumnPlate = 3015,
    HistoryColumnVin = 3016,
    HistoryColumnVehicle = 3017,
    HistoryColumnCodes = 3018,
    HistoryColumnIssuedAs = 3019,
    HistoryPreview = 3020,
    HistoryComparePrevious = 3021,
    HistoryLoadVehicle = 3022,
    HistorySaveFile = 3023,
    HistoryClose = 3024,
    HistoryBarsTitle = 3025,
    MsgHistoryFileSaveFailed = 3026,
    // The preview's 比較... with earlier scans of the vehicle in the history.
    CompareChooserTitle = 3030,
    CompareChooserLabel = 3031,
    CompareChooserFile = 3032,
    CompareChooserOk = 3033,
    CompareChooserCancel = 3034,
    // A history this user can read but not write.
    MsgHistoryReadOnly = 3040,
    // 診断履歴's list: how a report was issued, and what the list leaves out.
    TextIssuedPrint = 3050,
    TextIssuedPdf = 3051,
    TextIssuedImport = 3052,
    TextIssuedWithTarget = 3053, // %1 how, %2 printer or file
    TextHistoryLimited = 3054,   // %1 rows shown
    NameClearSearch = 3055,
};
}

// The text of string-table entry nId; an unknown id gives an empty string.
QString LoadString(int nId);
