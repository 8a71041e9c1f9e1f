// The loader of the program's chart module. The charts (and every class that
// draws with Qt Charts) lie in JX6105aCharts.so beside the program, so that a
// start and a measurement without a chart on screen never map Qt Charts and the
// OpenGL libraries it brings. The program calls the module's functions through
// generated stubs (cmake/chart-stubs.sh): the first call of any of them lands
// here, the module is opened and every stub's slot filled; the call then goes on
// into the function it was meant for.
#include "app/ChartModule.h"

#include "platform/LazyLibrary.h"
#include "platform/Paths.h"

#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <elf.h>
#include <vector>

extern "C" {
extern const char jx_chart_module_id[];
extern void* jx_chart_slots[];
extern const unsigned long jx_chart_count;
extern const char jx_chart_names[];
void* jx_chart_module_resolve(unsigned long AIndex);
}

namespace jx::app {

namespace {

// The GNU build id of the ELF file at APath in hex, read from its note
// segments without loading it; empty for a file without one or no ELF file.
QByteArray FileBuildId(const QString& APath)
{
    QFile F(APath);
    if (!F.open(QIODevice::ReadOnly))
        return {};
    Elf64_Ehdr H;
    if (F.read(reinterpret_cast<char*>(&H), sizeof H) != qint64(sizeof H) || std::memcmp(H.e_ident, ELFMAG, SELFMAG) != 0
        || H.e_ident[EI_CLASS] != ELFCLASS64 || H.e_phentsize < sizeof(Elf64_Phdr))
        return {};
    auto Align4 = [](qsizetype N) { return (N + 3) & ~qsizetype(3); };
    for (int i = 0; i < H.e_phnum; ++i) {
        Elf64_Phdr P;
        if (!F.seek(qint64(H.e_phoff) + qint64(i) * H.e_phentsize)
            || F.read(reinterpret_cast<char*>(&P), sizeof P) != qint64(sizeof P))
            return {};
        if (P.p_type != PT_NOTE || P.p_filesz > 65536 || !F.seek(qint64(P.p_offset)))
            continue;
        const QByteArray N = F.read(qint64(P.p_filesz));
        for (qsizetype At = 0; At + qsizetype(sizeof(Elf64_Nhdr)) <= N.size();) {
            Elf64_Nhdr Note;
            std::memcpy(&Note, N.constData() + At, sizeof Note);
            const qsizetype Name = At + qsizetype(sizeof Note);
            const qsizetype Desc = Name + Align4(qsizetype(Note.n_namesz));
            const qsizetype Next = Desc + Align4(qsizetype(Note.n_descsz));
            if (Next > N.size() || Next <= At)
                break;
            if (Note.n_type == NT_GNU_BUILD_ID && Note.n_namesz == 4 && std::memcmp(N.constData() + Name, "GNU", 4) == 0)
                return N.mid(Desc, qsizetype(Note.n_descsz)).toHex();
            At = Next;
        }
    }
    return {};
}

} // namespace

QString ChartModulePath()
{
    return jx::platform::GetExeFolder() + QStringLiteral("JX6105aCharts.so");
}

bool ChartModulePresent(const QString& APath, QString* AError)
{
    const QFileInfo F(APath);
    QString Why;
    if (!F.isFile() || !F.isReadable())
        Why = QStringLiteral("The chart module %1 is missing: the program cannot show its charts.");
    else if (jx_chart_module_id[0] != 0 && FileBuildId(APath) != QByteArray(jx_chart_module_id))
        // Another build's module: its functions and classes need not match.
        Why = QStringLiteral("The chart module %1 does not belong to this program (another build): the program "
                             "cannot show its charts.");
    else
        return true;
    if (AError)
        *AError = Why.arg(APath);
    return false;
}

} // namespace jx::app

extern "C" void* jx_chart_module_resolve(unsigned long AIndex)
{
    static const QString Path = jx::app::ChartModulePath();
    static jx::platform::TLazyLibrary Module(QStringLiteral("Unable to load the chart module: "), {&Path});
    using TTable = std::vector<void*>;
    static TTable Table;
    QString Error;
    const bool Ok = Module.Load(Table, &Error, [](jx::platform::TSymbolResolver& R, TTable& T) {
        T.resize(jx_chart_count);
        const char* Name = jx_chart_names;
        for (unsigned long i = 0; i < jx_chart_count; ++i) {
            R.Function(0, Name, T[i]);
            Name += std::strlen(Name) + 1;
        }
    });
    if (!Ok) {
        // No chart can be drawn and the caller cannot go on without its call.
        std::fprintf(stderr, "JX6105a: %s\n", Error.toLocal8Bit().constData());
        std::abort();
    }
    static const bool Filled = [] {
        for (unsigned long i = 0; i < jx_chart_count; ++i)
            jx_chart_slots[i] = Table[i];
        return true;
    }();
    (void)Filled;
    return Table[AIndex];
}
