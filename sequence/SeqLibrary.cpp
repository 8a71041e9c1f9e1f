#include "sequence/SeqLibrary.h"

#include "foundation/StrTools.h"
#include "platform/DelphiFormat.h"
#include "platform/TextCodec.h"
#include "platform/UiServices.h"
#include "sequence/SeqBusPorts.h"
#include "sequence/SeqInterpreter.h"
#include "sequence/SeqParser.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStorageInfo>
#include <QTime>
#include <cfenv>
#include <cmath>
#include <cstring>

namespace jx::sequence {

namespace {

// Script file names may carry backslashes; they are converted where used.
QString FilePath(const QByteArray& Name)
{
    QByteArray n = Name;
    n.replace('\\', '/');
    return QFile::decodeName(n);
}

int OpenResult(const QFile& f, const QString& path)
{
    switch (f.error()) {
    case QFileDevice::NoError: return 0;
    case QFileDevice::PermissionsError: return 5;
    default: break;
    }
    const QFileInfo fi(path);
    if (!fi.absoluteDir().exists()) return 3;
    if (fi.isDir()) return 5;
    return 2;
}

int LastDelimiter(const QByteArray& s)
{
    for (int i = s.size() - 1; i >= 0; --i)
        if (s[i] == '\\' || s[i] == '/' || s[i] == ':') return i;
    return -1;
}

QString SystemTimeFormat()
{
    QString f = QLocale::system().timeFormat(QLocale::LongFormat);
    f.remove('t');   // the long format of Qt adds the time zone
    return f.trimmed();
}

struct TWaitData {
    int Seconds;
    uint32_t Start;
};

// The 268-byte text-file variable.
struct TTextVar {
    TStackVar V;
    uint16_t Mode() { return V.IsValid() ? static_cast<uint16_t>(V.Data()[TextModeOffset] | (V.Data()[TextModeOffset + 1] << 8)) : 0; }
    uint32_t Handle()
    {
        if (!V.IsValid()) return 0;
        uint32_t h;
        std::memcpy(&h, V.Data() + TextRefOffset, 4);
        return h;
    }
    void Set(uint16_t mode, uint32_t handle)
    {
        if (!V.IsValid()) return;
        uint8_t* p = V.Data();
        std::memset(p + 256, 0, 4);
        p[TextModeOffset] = static_cast<uint8_t>(mode & 0xFF);
        p[TextModeOffset + 1] = static_cast<uint8_t>(mode >> 8);
        p[TextModeOffset + 2] = p[TextModeOffset + 3] = 0;
        std::memcpy(p + TextRefOffset, &handle, 4);
    }
    void SetName(const QByteArray& n)
    {
        if (!V.IsValid()) return;
        const int len = std::min<int>(n.size(), MaxStrLen);
        V.Data()[0] = static_cast<uint8_t>(len);
        std::memcpy(V.Data() + 1, n.constData(), len);
    }
};

// The open file of a variable when its mode and record agree.
QFile* OpenFileOf(TSeqInterpreter* ip, TTextVar& t, uint16_t wanted)
{
    if (t.Mode() != wanted) return nullptr;
    uint16_t mode = 0;
    QFile* f = ip->TextFile(t.Handle(), &mode);
    return f && mode == wanted ? f : nullptr;
}

// Script texts are 8-bit (Windows code page); upper-cased by the foundation's rule.
QByteArray UpCase8(const QByteArray& s)
{
    return platform::StringToCp1252(foundation::UpCaseStr(platform::Cp1252ToString(s)));
}

bool FitsInt32(double v) { return std::isfinite(v) && v >= -2147483648.0 && v <= 2147483647.0; }

} // namespace

TSeqLibrary::TSeqLibrary() : PortFactory(std::make_shared<TSeqBusPortFactory>()) {}
TSeqLibrary::~TSeqLibrary() = default;

TSeqLibrary& TSeqLibrary::Instance()
{
    static TSeqLibrary lib;
    return lib;
}

int TSeqLibrary::IO(TSeqInterpreter* ip, int res, const char* routine)
{
    return IOHook ? IOHook(ip, res, routine) : res;
}

std::vector<TSeqLibrary::TEntry> TSeqLibrary::Routines()
{
    auto math = [this](TSeqInterpreter* ip, const char* name) { if (MathErrorHook) MathErrorHook(ip, name); };
    std::vector<TEntry> r = {
        {"AddDouble", "RII", vtStr, [](TSeqInterpreter* ip) {
             const int dec = std::clamp(ip->IntFromStack(), 0, 100);
             const int width = std::clamp(ip->IntFromStack(), -255, 255);
             const double v = ip->DoubleFromStack();
             const QString fmt = "%" + QString::asprintf("%d.%d", width, dec) + "f";
             ip->StrToStack(platform::StringToCp1252(platform::Format(fmt, {v})));
         }},
        {"AddInt", "II", vtStr, [](TSeqInterpreter* ip) {
             const int width = std::min(ip->IntFromStack(), MaxStrLen);
             const int32_t v = ip->IntFromStack();
             // a number wider than the field is given whole, never cut
             const QByteArray plain = QByteArray::number(v);
             ip->StrToStack(plain.size() < width ? foundation::IntToStrRight(v, width).toLatin1() : plain);
         }},
        {"UpStr", "S", vtStr, [](TSeqInterpreter* ip) { ip->StrToStack(UpCase8(ip->StrFromStack())); }},
        {"Round", "R", vtInt, [math](TSeqInterpreter* ip) {
             const double v = ip->DoubleFromStack();
             const int old = std::fegetround();
             std::fesetround(FE_TONEAREST);
             const double r = std::nearbyint(v);
             std::fesetround(old);
             if (!FitsInt32(r)) { math(ip, "ROUND"); ip->IntToStack(0); return; }
             ip->IntToStack(static_cast<int32_t>(r));
         }},
        {"Sound", "II", vtNone, [this](TSeqInterpreter* ip) {
             const int dur = ip->IntFromStack();
             const int freq = ip->IntFromStack();
             if (OnSound) OnSound(freq, dur);
         }},
        {"Wait", "I", vtNone, [this](TSeqInterpreter* ip) { Wait(ip); }},
        {"SeqTime", "", vtReal, [](TSeqInterpreter* ip) {
             ip->DoubleToStack(static_cast<uint32_t>(TSeqInterpreter::TickCount() - ip->StartTime()) / 1000.0);
         }},
        {"AddTime", "", vtStr, [](TSeqInterpreter* ip) {
             ip->StrToStack(QLocale::system().toString(QTime::currentTime(), SystemTimeFormat()).toLatin1());
         }},
        {"AddDate", "", vtStr, [](TSeqInterpreter* ip) {
             ip->StrToStack(QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat).toLatin1());
         }},
        {"CHR", "I", vtStr, [](TSeqInterpreter* ip) { ip->StrToStack(QByteArray(1, static_cast<char>(ip->IntFromStack() & 0xFF))); }},
        {"SQR", "R", vtReal, [](TSeqInterpreter* ip) { const double v = ip->DoubleFromStack(); ip->DoubleToStack(v * v); }},
        {"SQRT", "R", vtReal, [math](TSeqInterpreter* ip) {
             const double v = ip->DoubleFromStack();
             if (v < 0) { math(ip, "SQRT"); ip->DoubleToStack(0.0); return; }
             ip->DoubleToStack(std::sqrt(v));
         }},
        {"EXP", "R", vtReal, [](TSeqInterpreter* ip) { ip->DoubleToStack(std::exp(ip->DoubleFromStack())); }},
        {"LN", "R", vtReal, [math](TSeqInterpreter* ip) {
             const double v = ip->DoubleFromStack();
             if (v <= 0) { math(ip, "LN"); ip->DoubleToStack(0.0); return; }
             ip->DoubleToStack(std::log(v));
         }},
        {"SIN", "R", vtReal, [](TSeqInterpreter* ip) { ip->DoubleToStack(std::sin(ip->DoubleFromStack())); }},
        {"COS", "R", vtReal, [](TSeqInterpreter* ip) { ip->DoubleToStack(std::cos(ip->DoubleFromStack())); }},
        {"ARCTAN", "R", vtReal, [](TSeqInterpreter* ip) { ip->DoubleToStack(std::atan(ip->DoubleFromStack())); }},
        {"ABS", "R", vtReal, [](TSeqInterpreter* ip) { ip->DoubleToStack(std::fabs(ip->DoubleFromStack())); }},
        {"INT", "R", vtReal, [](TSeqInterpreter* ip) { ip->DoubleToStack(std::trunc(ip->DoubleFromStack())); }},
        {"ODD", "I", vtBool, [](TSeqInterpreter* ip) { ip->BoolToStack((ip->IntFromStack() & 1) != 0); }},
        {"TRUNC", "R", vtInt, [math](TSeqInterpreter* ip) {
             const double v = std::trunc(ip->DoubleFromStack());
             if (!FitsInt32(v)) { math(ip, "TRUNC"); ip->IntToStack(0); return; }
             ip->IntToStack(static_cast<int32_t>(v));
         }},
        {"MIN", "RR", vtReal, [](TSeqInterpreter* ip) { const double b = ip->DoubleFromStack(), a = ip->DoubleFromStack(); ip->DoubleToStack(a < b ? a : b); }},
        {"MAX", "RR", vtReal, [](TSeqInterpreter* ip) { const double b = ip->DoubleFromStack(), a = ip->DoubleFromStack(); ip->DoubleToStack(a > b ? a : b); }},
        {"Halt", "", vtNone, [](TSeqInterpreter* ip) { ip->SetState(stHalted); }},
        {"ParseDouble", "sr", vtBool, [](TSeqInterpreter* ip) {
             TStackVar r = ip->PDoubleStackVar();
             TStackVar s = ip->PStrStackVar();
             QByteArray t = s.GetStr();
             foundation::DelLeadingBlanksA(t);
             if (t.isEmpty()) { s.SetStr(t); ip->BoolToStack(false); return; }
             int n = 0;
             bool dot = false, exp = false;
             for (; n < t.size(); ++n) {
                 const char c = static_cast<char>(std::toupper(static_cast<uint8_t>(t[n])));
                 if ((c >= '0' && c <= '9') || c == '+' || c == '-') continue;
                 if (c == '.' && !dot) { dot = true; continue; }
                 if (c == 'E' && !exp) { exp = true; continue; }
                 break;
             }
             const QByteArray num = t.left(n);
             s.SetStr(t.mid(n));
             bool ok = false;
             const double v = num.toDouble(&ok);
             ok = ok && !num.isEmpty() && std::isfinite(v);
             if (ok) r.SetDouble(v);
             ip->BoolToStack(ok);
         }},
        {"ParseInt", "si", vtBool, [](TSeqInterpreter* ip) {
             TStackVar i = ip->PIntStackVar();
             TStackVar s = ip->PStrStackVar();
             QByteArray t = s.GetStr();
             foundation::DelLeadingBlanksA(t);
             if (t.isEmpty()) { s.SetStr(t); ip->BoolToStack(false); return; }
             int n = 0;
             while (n < t.size() && ((t[n] >= '0' && t[n] <= '9') || t[n] == '+' || t[n] == '-')) ++n;
             const QByteArray num = t.left(n);
             s.SetStr(t.mid(n));
             bool ok = false;
             const int v = num.toInt(&ok);
             if (ok) i.SetInt(v);
             ip->BoolToStack(ok);
         }},
        {"ParseStr", "ss", vtBool, [](TSeqInterpreter* ip) {
             TStackVar w = ip->PStrStackVar();
             TStackVar s = ip->PStrStackVar();
             QByteArray t = s.GetStr();
             foundation::DelLeadingBlanksA(t);
             int n = t.indexOf(' ');
             if (n < 0) n = t.size();
             w.SetStr(t.left(n));
             s.SetStr(t.mid(n));
             ip->BoolToStack(n > 0);
         }},
        {"ParseChar", "ss", vtBool, [](TSeqInterpreter* ip) {
             TStackVar c = ip->PStrStackVar();
             TStackVar s = ip->PStrStackVar();
             QByteArray t = s.GetStr();
             const bool any = !t.isEmpty();
             if (any) {
                 foundation::DelLeadingBlanksA(t);
                 c.SetStr(t.left(1));   // empty when only blanks were left
                 s.SetStr(t.mid(1));
             }
             ip->BoolToStack(any);
         }},
        {"ParseUntilChar", "ssS", vtBool, [](TSeqInterpreter* ip) {
             const QByteArray delim = ip->StrFromStack();
             TStackVar w = ip->PStrStackVar();
             TStackVar s = ip->PStrStackVar();
             const QByteArray t = s.GetStr();
             w.SetStr(QByteArray());
             const int n = delim.isEmpty() ? -1 : t.indexOf(delim);
             if (n < 0) { ip->BoolToStack(false); return; }
             w.SetStr(t.left(n));
             s.SetStr(t.mid(n + 1));
             ip->BoolToStack(true);
         }},
        {"StrCopy", "SII", vtStr, [](TSeqInterpreter* ip) {
             const int count = ip->IntFromStack();
             int index = ip->IntFromStack();
             const QByteArray s = ip->StrFromStack();
             if (index < 1) index = 1;
             ip->StrToStack(count <= 0 || index > s.size() ? QByteArray() : s.mid(index - 1, count));
         }},
        {"length", "S", vtInt, [](TSeqInterpreter* ip) { ip->IntToStack(ip->StrFromStack().size()); }},
        {"FileExist", "S", vtBool, [](TSeqInterpreter* ip) { ip->BoolToStack(QFileInfo(FilePath(ip->StrFromStack())).isFile()); }},
        {"DriveReady", "I", vtBool, [](TSeqInterpreter* ip) {
             const int drive = ip->IntFromStack();
             // 0 the current folder's volume, 3 (C) the root volume; no other drive letters here
             QString path;
             if (drive == 0) path = QDir::currentPath();
             else if (drive == 3) path = QStringLiteral("/");
             const QStorageInfo si(path);
             ip->BoolToStack(!path.isEmpty() && si.isValid() && si.isReady() && si.bytesTotal() > 0);
         }},
        {"ErrorWindow", "S", vtNone, [this](TSeqInterpreter* ip) {
             const QByteArray t = ip->StrFromStack();
             if (OnErrorWindow) OnErrorWindow(t);
             else platform::UiServices().MessageBox(platform::Cp1252ToString(t), "Error", {platform::mbOK}, platform::mtError, platform::mbOK);
         }},
        {"Open", "tSI", vtNone, [this](TSeqInterpreter* ip) { Open(ip); }},
        {"Append", "tS", vtNone, [this](TSeqInterpreter* ip) { Append(ip); }},
        {"Close", "t", vtNone, [this](TSeqInterpreter* ip) { Close(ip); }},
        {"Write", "tS", vtNone, [this](TSeqInterpreter* ip) { Write(ip, false); }},
        {"Writeln", "tS", vtNone, [this](TSeqInterpreter* ip) { Write(ip, true); }},
        {"Readln", "ts", vtNone, [this](TSeqInterpreter* ip) { Readln(ip); }},
        {"eof", "t", vtBool, [this](TSeqInterpreter* ip) { Eof(ip); }},
        {"PrinterOk", "", vtBool, [](TSeqInterpreter* ip) { ip->BoolToStack(false); }},
        {"ExtractFilePath", "S", vtStr, [](TSeqInterpreter* ip) {
             const QByteArray s = ip->StrFromStack();
             ip->StrToStack(s.left(LastDelimiter(s) + 1));
         }},
        {"ExtractFileName", "S", vtStr, [](TSeqInterpreter* ip) {
             const QByteArray s = ip->StrFromStack();
             ip->StrToStack(s.mid(LastDelimiter(s) + 1));
         }},
        {"GetFileName", "SS", vtStr, [](TSeqInterpreter* ip) {
             ip->StrFromStack();
             ip->StrFromStack();
             ip->StrToStack(QByteArray());
         }},
        {nullptr, nullptr, vtNone, {}},   // the run-time dialog routines go here
        {"RS232Open", "IIIIISSSI", vtNone, [this](TSeqInterpreter* ip) { RS232Open(ip); }},
        {"IEEEOpen", "IISI", vtNone, [this](TSeqInterpreter* ip) { IEEEOpen(ip); }},
        {"PortSend", "IS", vtNone, [this](TSeqInterpreter* ip) { PortSend(ip); }},
        {"PortReceive", "I", vtStr, [this](TSeqInterpreter* ip) { PortReceive(ip); }},
    };
    return r;
}

void TSeqLibrary::Register(TSeqParser& P)
{
    FParser = &P;
    if (!MathErrorHook) MathErrorHook = [](TSeqInterpreter*, const QByteArray&) {};
    if (!IOHook) IOHook = [](TSeqInterpreter*, int res, const QByteArray&) { return res; };
    for (int i = 1; i <= 4; ++i) P.CreateIntConst("Com" + QByteArray::number(i), i);
    P.CreateStrConst("Esc", "Esc");
    for (int i = 1; i <= 10; ++i) P.CreateStrConst("F" + QByteArray::number(i), "F" + QByteArray::number(i));
    P.CreateBoolConst("TRUE", true);
    P.CreateBoolConst("FALSE", false);
    P.CreateIntConst("Input", 0);
    P.CreateIntConst("Output", 1);
    for (const TEntry& e : Routines()) {
        if (!e.Name) {
            if (DialogEntries) DialogEntries(P, false);
            continue;
        }
        if (e.Ret == vtNone) P.CreatCallFuncObj(e.Name, e.Sig, e.Fn);
        else P.CreatFuncReturnObj(e.Name, e.Sig, e.Ret, e.Fn);
    }
}

void TSeqLibrary::Link(TSeqParser& P)
{
    FParser = &P;
    for (const TEntry& e : Routines()) {
        if (!e.Name) {
            if (DialogEntries) DialogEntries(P, true);
            continue;
        }
        P.Link(e.Name, e.Fn);
    }
}

// ---- wait -----------------------------------------------------------------

void TSeqLibrary::Wait(TSeqInterpreter* ip)
{
    if (ip->ProcState() == 0) {
        ip->ProcObjects = TWaitData {ip->IntFromStack(), TSeqInterpreter::TickCount()};
        ip->SetProcState(1);
        return;
    }
    const auto* w = std::any_cast<TWaitData>(&ip->ProcObjects);
    const double remaining = w ? (w->Seconds * 1000.0 - static_cast<uint32_t>(TSeqInterpreter::TickCount() - w->Start)) / 1000.0 : 0.0;
    ip->SeqMessage(QString::asprintf("Wait(%.1f)", remaining));
    if (remaining <= 0 || !ip->IsRunning()) {
        ip->ProcObjects.reset();
        ip->SetProcState(0);
        ip->SeqMessage(QString());
    }
}

// ---- text files -----------------------------------------------------------

void TSeqLibrary::Open(TSeqInterpreter* ip)
{
    const int mode = ip->IntFromStack();
    const QByteArray name = ip->StrFromStack();
    TTextVar t {ip->PTextStackVar()};
    if (!t.V.IsValid()) return;
    if (t.Handle()) ip->CloseTextFile(t.Handle());   // a variable holds one file at a time
    t.SetName(name);
    t.Set(fmClosed, 0);
    const QString path = FilePath(name);
    auto f = std::make_unique<QFile>(path);
    const bool reading = mode == 0;
    int res = 0;
    if (f->open(reading ? QIODevice::ReadOnly : (QIODevice::WriteOnly | QIODevice::Truncate))) {
        const uint16_t m = reading ? fmInput : fmOutput;
        t.Set(m, ip->AddTextFile(std::move(f), m, !reading));
    } else {
        res = OpenResult(*f, path);
    }
    IO(ip, res, "Open");
}

void TSeqLibrary::Append(TSeqInterpreter* ip)
{
    const QByteArray name = ip->StrFromStack();
    TTextVar t {ip->PTextStackVar()};
    if (!t.V.IsValid()) return;
    if (t.Handle()) ip->CloseTextFile(t.Handle());
    t.SetName(name);
    t.Set(fmClosed, 0);
    const QString path = FilePath(name);
    auto f = std::make_unique<QFile>(path);
    int res = 0;
    if (f->open(QIODevice::WriteOnly | QIODevice::Append)) t.Set(fmOutput, ip->AddTextFile(std::move(f), fmOutput, true));
    else res = OpenResult(*f, path);
    if (IO(ip, res, "Append") != 0) ip->SetState(stHalted);
    IO(ip, 0, "Append");
}

void TSeqLibrary::Close(TSeqInterpreter* ip)
{
    TTextVar t {ip->PTextStackVar()};
    if (!t.V.IsValid()) return;
    const uint16_t mode = t.Mode();
    const uint32_t h = t.Handle();
    t.Set(fmClosed, 0);
    uint16_t recMode = 0;
    if ((mode == fmInput || mode == fmOutput) && ip->TextFile(h, &recMode) && recMode == mode) {
        IO(ip, ip->CloseTextFile(h), "Close");
        return;
    }
    // closing a file that is not open stops the script
    IO(ip, 103, "Close");
    ip->SetState(stNativeError);
}

void TSeqLibrary::Write(TSeqInterpreter* ip, bool Line)
{
    QByteArray s = ip->StrFromStack();
    TTextVar t {ip->PTextStackVar()};
    if (!t.V.IsValid()) return;
    QFile* f = OpenFileOf(ip, t, fmOutput);
    const char* name = Line ? "Writeln" : "Write";
    if (!f) {
        // writing to a file that is not open for writing stops the script
        IO(ip, -1, name);
        ip->SetState(stNativeError);
        return;
    }
    if (Line) s += "\r\n";
    bool ok = f->write(s) == s.size();
    if (!Line && ok) ok = f->flush();
    IO(ip, ok ? 0 : 101, name);
}

void TSeqLibrary::Readln(TSeqInterpreter* ip)
{
    TStackVar s = ip->PStrStackVar();
    TTextVar t {ip->PTextStackVar()};
    if (!t.V.IsValid()) return;
    QFile* f = OpenFileOf(ip, t, fmInput);
    if (!f) {
        IO(ip, -2, "Readln");
        return;
    }
    QByteArray line = f->readLine();
    int res = 0;
    if (line.isNull() && !f->atEnd() && f->error() != QFileDevice::NoError) res = 100;
    while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
    s.SetStr(line.left(MaxStrLen));
    IO(ip, res, "Readln");
}

void TSeqLibrary::Eof(TSeqInterpreter* ip)
{
    TTextVar t {ip->PTextStackVar()};
    QFile* f = t.V.IsValid() ? OpenFileOf(ip, t, fmInput) : nullptr;
    if (!f) {
        IO(ip, -1, "eof");
        ip->BoolToStack(true);
        return;
    }
    ip->BoolToStack(f->atEnd());
}

// ---- ports ----------------------------------------------------------------

void TSeqLibrary::RS232Open(TSeqInterpreter* ip)
{
    TSeqRS232Settings s;
    s.TimeOut = ip->IntFromStack();
    const QByteArray term = UpCase8(ip->StrFromStack());
    const QByteArray hand = UpCase8(ip->StrFromStack());
    const QByteArray parity = UpCase8(ip->StrFromStack());
    s.StopBits = ip->IntFromStack();
    s.DataBits = ip->IntFromStack();
    s.BaudRate = ip->IntFromStack();
    const int com = ip->IntFromStack();
    const int slot = ip->IntFromStack();
    if (com <= 0 || slot < 1 || slot > PortSlots || FPorts[slot - 1] || !PortFactory) return;
    s.ComPort = com - 1;
    s.Parity = parity == "NONE" ? TSeqParity::None : parity == "ODD" ? TSeqParity::Odd : TSeqParity::Even;
    s.Protocol = hand == "XONXOFF" ? TSeqHandshake::XonXoff : hand == "RTSCTS" ? TSeqHandshake::RtsCts : TSeqHandshake::None;
    s.EOS = term == "CRLF" ? TSeqTerminator::CRLF : term == "CR" ? TSeqTerminator::CR : TSeqTerminator::LF;
    FPorts[slot - 1] = PortFactory->CreateRS232(s);
}

void TSeqLibrary::IEEEOpen(TSeqInterpreter* ip)
{
    TSeqGpibSettings s;
    s.TimeOut = ip->IntFromStack();
    s.EOILF = UpCase8(ip->StrFromStack()) == "EOILF";
    s.GPIBAddress = ip->IntFromStack();
    const int slot = ip->IntFromStack();
    if (slot < 1 || slot > PortSlots || FPorts[slot - 1] || !PortFactory) return;
    FPorts[slot - 1] = PortFactory->CreateGpib(s);
}

void TSeqLibrary::PortSend(TSeqInterpreter* ip)
{
    const QByteArray text = ip->StrFromStack();
    ISeqPort* p = Port(ip->IntFromStack());
    if (!p) return;
    p->Open();
    p->SendStr(text);
    p->Close();
}

void TSeqLibrary::PortReceive(TSeqInterpreter* ip)
{
    ISeqPort* p = Port(ip->IntFromStack());
    QByteArray line;
    if (p) {
        p->Open();
        p->ReceiveStr(line);
        p->Close();
    }
    ip->StrToStack(line.left(MaxStrLen));
}

} // namespace jx::sequence
