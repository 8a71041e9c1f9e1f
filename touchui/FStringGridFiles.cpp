// The string grid's texts and files: comma text, the clipboard form, CSV and
// comma-text files.
#include "touchui/FStringGridCore.h"

#include "foundation/StrTools.h"
#include "platform/AtomicFile.h"
#include "platform/TextCodec.h"
#include "platform/UiServices.h"
#include "touchui/QVConsts.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <utility>

namespace jx::touchui {

using jx::foundation::TTextRow;

using jx::platform::UiServices;

namespace {


void ShowMessage(const QString& Text)
{
    UiServices().MessageBox(Text, QString(), {jx::platform::mbOK}, jx::platform::mtError,
                            jx::platform::mbOK);
}

// Splits text into lines at CR LF, LF or CR; a final line break ends the
// last line and adds no empty line.
QStringList SplitLines(const QString& Text)
{
    QStringList L;
    QString Cur;
    for (int i = 0; i < Text.size(); ++i) {
        const QChar C = Text[i];
        if (C == '\r' || C == '\n') {
            L << Cur;
            Cur.clear();
            if (C == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n')
                ++i;
        } else {
            Cur += C;
        }
    }
    if (!Cur.isEmpty())
        L << Cur;
    return L;
}

bool StartsLikeNumber(const QString& S)
{
    if (S.isEmpty())
        return false;
    const QChar C = S[0];
    return C.isDigit() || C == '+' || C == '-' || C == '.' || C == ',';
}

bool LooksLikeDateTime(const QString& S)
{
    static const QRegularExpression Date(QStringLiteral("^\\s*\\d{1,4}[./-]\\d{1,2}[./-]\\d{1,4}"));
    return S.contains(':') || Date.match(S).hasMatch();
}

QString GeneralNumber(double V)
{
    // General form, up to 15 significant digits, the system's decimal separator.
    QString S = QString::number(V, 'g', 15);
    const QChar Dec = QLocale().decimalPoint().at(0);
    if (Dec != '.')
        S.replace('.', Dec);
    return S;
}

// Reads the lines of a text file; false when it cannot be opened.
bool ReadTextLines(const QString& FileName, QStringList& Lines)
{
    QFile In(FileName);
    if (!In.exists() || !In.open(QIODevice::ReadOnly))
        return false;
    Lines = SplitLines(jx::platform::DecodeText(In.readAll()));
    return true;
}

// Writes Text (lines ended by CR LF) to FileName, after the file's own text
// when Append. An appended file keeps the encoding its byte-order mark
// showed; otherwise the 8-bit code page, unless the text holds characters it
// cannot carry: then UTF-8 with a byte-order mark, so that nothing is lost.
bool WriteTextFile(const QString& FileName, const QString& Text, bool Append)
{
    jx::platform::TTextEncoding Enc = jx::platform::teCp1252;
    QString Whole;
    if (Append && QFile::exists(FileName)) {
        QFile In(FileName);
        if (!In.open(QIODevice::ReadOnly))
            return false;
        Whole = jx::platform::DecodeText(In.readAll(), &Enc);
        if (!Whole.isEmpty() && !Whole.endsWith('\n') && !Whole.endsWith('\r'))
            Whole += QStringLiteral("\r\n");
        if (Enc == jx::platform::teUtf8)
            Enc = jx::platform::teCp1252;
    }
    Whole += Text;
    if (Enc == jx::platform::teCp1252) {
        bool Lossless = true;
        jx::platform::StringToCp1252(Whole, &Lossless);
        if (!Lossless)
            Enc = jx::platform::teUtf8Bom;
    }
    return jx::platform::WriteFileAtomic(FileName, jx::platform::EncodeText(Whole, Enc));
}

} // namespace

// ---- comma text --------------------------------------------------------------

QString TFStringGridCore::RowToCommaText(const QStringList& Cells)
{
    if (Cells.size() == 1 && Cells[0].isEmpty())
        return QStringLiteral("\"\"");
    QStringList Out;
    for (const QString& C : Cells) {
        bool Quote = false;
        for (QChar Ch : C)
            if (Ch == ',' || Ch == '"' || (Ch.unicode() >= 1 && Ch.unicode() <= 32)) {
                Quote = true;
                break;
            }
        if (Quote) {
            QString Q = C;
            Q.replace('"', QStringLiteral("\"\""));
            Out << '"' + Q + '"';
        } else {
            Out << C;
        }
    }
    return Out.join(',');
}

QStringList TFStringGridCore::CommaTextToRow(const QString& Line, int ColCount)
{
    QStringList Row = CommaTextItems(Line, ColCount);
    while (Row.size() < ColCount)
        Row << QString();
    return Row;
}

QStringList TFStringGridCore::CommaTextItems(const QString& Line, int ColCount)
{
    QStringList Items;
    // Control characters, NUL included, separate like blanks (an item stops at
    // them, so each must be passed here or the scan stands still).
    auto Skip = [&Line](int& i) {
        while (i < Line.size() && Line[i].unicode() <= 32)
            ++i;
    };
    int i = 0;
    Skip(i);
    while (i < Line.size()) {
        QString Item;
        if (Line[i] == '"') {
            ++i;
            while (i < Line.size()) {
                if (Line[i] == '"') {
                    if (i + 1 < Line.size() && Line[i + 1] == '"') {
                        Item += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                Item += Line[i++];
            }
        } else {
            while (i < Line.size() && Line[i] != ',' && Line[i].unicode() > 32)
                Item += Line[i++];
        }
        Items << Item;
        Skip(i);
        if (i < Line.size() && Line[i] == ',') {
            ++i;
            Skip(i);
            if (i >= Line.size())
                Items << QString(); // a comma at the very end adds an empty item
        }
        else if (i < Line.size() && Line[i] != '"' && Line[i].unicode() > 32) {
            // no comma between two items: go on with the next one
        }
    }
    // An empty item is one blank; items beyond the last column are dropped.
    if (Items.size() > ColCount)
        Items.resize(std::max(ColCount, 0));
    for (QString& I : Items)
        if (I.isEmpty())
            I = QStringLiteral(" ");
    return Items;
}

QString TFStringGridCore::CopyText(int Top, int Bottom) const
{
    QString S;
    for (int r = std::max(Top, 0); r <= Bottom && r < RowCount(); ++r)
        S += VisibleRowCommaText(r) + '\n';
    return S;
}

int TFStringGridCore::PasteText(const QString& Text, int AtRow)
{
    int Row = std::max(AtRow, 1);
    int N = 0;
    QString Rest = Text;
    while (!Rest.trimmed().isEmpty()) {
        const int P = Rest.indexOf('\n');
        QString Line = P < 0 ? Rest : Rest.left(P); // a last line without line feed counts too
        Rest = P < 0 ? QString() : Rest.mid(P + 1);
        if (Line.endsWith('\r'))
            Line.chop(1);
        if (Line.isEmpty())
            continue;
        InsertRow(Row);
        SetRows(Row, CommaTextToRow(Line, FColCount));
        ++Row;
        ++N;
    }
    if (N > 0) {
        FModified = true;
        Changed();
    }
    return N;
}

// ---- CSV ------------------------------------------------------------------------

QString TFStringGridCore::ExtractUnit(const QString& S)
{
    const QString T = S.trimmed();
    if (T.isEmpty())
        return QString();
    if (T.contains('%'))
        return QStringLiteral("%");
    if (T.contains(QChar(0x00B0)))
        return QString(QChar(0x00B0));
    double V = 0;
    QString UnitText;
    jx::foundation::SIStrToFloatUnit(T, V, UnitText);
    const QString F = jx::foundation::FloatToStrFmt(0, 3, jx::foundation::fkSI, V, true).trimmed();
    if (!F.isEmpty()) {
        const QChar Last = F.back();
        if (Last.isLetter() || Last == QChar(0x00B5) || Last == QChar(0x03BC)) {
            const int P = T.indexOf(Last);
            if (P >= 0)
                return T.mid(P + 1).trimmed();
        }
    }
    const int B = T.indexOf(' ');
    return B >= 0 ? T.mid(B + 1).trimmed() : QString();
}

QString TFStringGridCore::GetAsCSVStr(const QString& LeadStr, QChar ASep, bool SIValues, bool All) const
{
    std::vector<int> Cols;
    for (int c = 0; c < FColCount; ++c)
        if (All || ColWidths(c) >= 0)
            Cols.push_back(c);
    // A field that holds the separator or a double quote is quoted, so that
    // it reads back as one field.
    auto Field = [ASep](const QString& S) { return jx::foundation::CsvField(S, ASep); };
    std::vector<QString> Units(static_cast<size_t>(FColCount));
    if (SIValues)
        for (int c : Cols)
            for (size_t r = 1; r < FRows.size(); ++r) {
                const QString S = FRows[r].at(c).trimmed();
                if (S.isEmpty())
                    continue;
                double V = 0;
                QString U;
                QString Bare = S;
                Bare.remove(' ');
                if (StartsLikeNumber(S) && !LooksLikeDateTime(S)
                    && (jx::foundation::SIStrToFloatUnit(Bare, V, U) || !U.isEmpty()))
                    Units[size_t(c)] = ExtractUnit(S);
                break;
            }
    QString Out;
    for (size_t r = 0; r < FRows.size(); ++r) {
        QStringList Line;
        for (size_t k = 0; k < Cols.size(); ++k) {
            const int c = Cols[k];
            QString S = FRows[r].at(c);
            if (SIValues && r == 0) {
                if (!Units[size_t(c)].isEmpty())
                    S += '[' + Units[size_t(c)] + ']';
            } else if (SIValues) {
                S = S.trimmed();
                const QString U = ExtractUnit(S);
                QString NoUnit = S;
                if (!U.isEmpty()) {
                    const int P = NoUnit.lastIndexOf(U);
                    if (P >= 0)
                        NoUnit.remove(P, U.size());
                }
                double V = 0;
                const bool IsTime = S.contains(':');
                if (StartsLikeNumber(S) && !IsTime && jx::foundation::UnitStrToFloat(NoUnit, V, QString())
                    && (!U.isEmpty() || !LooksLikeDateTime(S)))
                    S = GeneralNumber(V);
            }
            // The header line of a file keeps an empty last column as "".
            if (r == 0 && k + 1 == Cols.size() && Cols.size() > 1 && S.isEmpty())
                Line << QStringLiteral("\"\"");
            else
                Line << Field(S);
        }
        Out += LeadStr + Line.join(ASep) + QStringLiteral("\r\n");
    }
    return Out;
}

bool TFStringGridCore::SaveAsCSV(const QString& FileName, QChar ASep, bool SIValues, bool Append, bool All)
{
    QString Text = GetAsCSVStr(QString(), ASep, SIValues, All);
    while (Text.endsWith('\r') || Text.endsWith('\n'))
        Text.chop(1);
    if (!WriteTextFile(FileName, Text + QStringLiteral("\r\n"), Append)) {
        ShowMessage(FillS(SErrWritingFile, {FileName}));
        return false; // the data is still not saved
    }
    FModified = false;
    return true;
}

bool TFStringGridCore::LoadLines(const QString& FileName, bool Append, const TLineFormat& Format)
{
    QStringList Lines;
    if (!ReadTextLines(FileName, Lines)) {
        ShowMessage(QStringLiteral("Cannot open input file.") + FileName);
        return false;
    }
    return LoadTextLines(Lines, Append, Format);
}

void TFStringGridCore::LoadCSVBytes(const QByteArray& Bytes, QChar ASep, bool Append)
{
    LoadTextLines(SplitLines(jx::platform::DecodeText(Bytes)), Append,
                  {lfCsv, [ASep](const QString& L) { return jx::foundation::SplitCsvLine(L, ASep); }});
}

void TFStringGridCore::LoadCommaTextBytes(const QByteArray& Bytes, bool Append)
{
    LoadTextLines(SplitLines(jx::platform::DecodeText(Bytes)), Append,
                  {lfCommaText, [this](const QString& L) { return CommaTextItems(L, FColCount); }});
}

bool TFStringGridCore::LoadTextLines(const QStringList& Lines, bool Append, const TLineFormat& Format)
{
    GridToCopyStr();
    const bool Csv = Format.Kind == lfCsv;
    int Row = 0;
    int First = 0;
    if (!Append || FRows.size() < 2) {
        if (!Append) {
            FRows.resize(1);
            if (Csv)
                FRows[0] = TTextRow();
        }
        // The first line gives the columns: its fields (CSV; at least one), or
        // its commas (comma text; a line without one keeps the grid's).
        int Cols = 0;
        if (Csv)
            Cols = Lines.isEmpty() ? 1 : std::max<int>(int(Format.Split(Lines[0]).size()), 1);
        else if (!Lines.isEmpty() && Lines[0].contains(','))
            Cols = int(Lines[0].count(',')) + 1;
        if (Cols > 0 && (!Csv || !Append || Cols > FColCount)) {
            FColCount = Cols;
            FColWidths.resize(size_t(Cols), FDefaultColWidth);
            FFilters.assign(size_t(Cols), TColFilter());
            ResizeRows();
        }
    } else {
        // Appending below data: the file's header line is skipped; for CSV a
        // blank last row is reused, a filled one is kept.
        First = 1;
        Row = int(FRows.size());
        if (Csv) {
            bool LastBlank = true;
            const TTextRow& Last = std::as_const(FRows).back();
            for (qsizetype c = 0; c < Last.size(); ++c)
                if (!Last.at(c).trimmed().isEmpty())
                    LastBlank = false;
            if (LastBlank)
                --Row;
        }
    }
    for (int i = First; i < Lines.size(); ++i, ++Row) {
        const QStringList Fields = Format.Split(Lines[i]);
        if (Csv && Fields.size() > FColCount) {
            FColCount = int(Fields.size());
            FColWidths.resize(size_t(FColCount), FDefaultColWidth);
            FFilters.resize(size_t(FColCount));
            ResizeRows();
        }
        while (int(FRows.size()) <= Row)
            FRows.push_back(BlankRow());
        // Only what the line holds is built and kept: the cells after it stay
        // empty without taking room, so that a short file cannot make a grid
        // of its width times its lines.
        if (Csv)
            FRows[size_t(Row)] = std::as_const(FRows)[size_t(Row)].withFirstCells(Fields);
        else
            FRows[size_t(Row)] = TTextRow(Fields, FColCount); // a whole row of the grid's columns
    }
    if (Csv) {
        if (FRows.empty())
            FRows.push_back(BlankRow());
        FFixedRows = std::min(FFixedRows, int(FRows.size()) - 1);
        FFixedCols = std::min(FFixedCols, FColCount - 1);
    } else
        FModified = false;
    Reset();
    Changed();
    return true;
}

bool TFStringGridCore::LoadAsCSV(const QString& FileName, QChar ASep, bool Append)
{
    return LoadLines(FileName, Append, {lfCsv, [ASep](const QString& L) { return jx::foundation::SplitCsvLine(L, ASep); }});
}


bool TFStringGridCore::SaveAsCommaText(const QString& FileName, bool Append, bool All)
{
    Q_UNUSED(All);
    QString Text;
    for (const TTextRow& R : std::as_const(FRows))
        Text += RowToCommaText(R.toList()) + QStringLiteral("\r\n");
    if (!WriteTextFile(FileName, Text, Append)) {
        ShowMessage(QStringLiteral("Error writing File :") + FileName);
        return false;
    }
    FModified = false;
    return true;
}

bool TFStringGridCore::LoadAsCommaText(const QString& FileName, bool Append)
{
    // Each row is split to the grid's column count of the moment (the first
    // line may have set it).
    return LoadLines(FileName, Append, {lfCommaText, [this](const QString& L) { return CommaTextItems(L, FColCount); }});
}
} // namespace jx::touchui
