// Speed of the script interpreter: ns per loop iteration for a counting loop,
// a real-arithmetic loop, string concatenation and recursive fib(20) and
// fib(27), next to the same loops in Lua 5.4 run in the same process. The
// ratio is printed.
#include "bench/PairTiming.h"
#include "sequence/SeqInterpreter.h"
#include "sequence/SeqLibrary.h"
#include "sequence/SeqParser.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#ifdef JX_WITH_LUA
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#endif

using namespace jx::sequence;

namespace {

// Each table entry holds one workload twice, as script text and as Lua text, with the number its
// time is divided by. Compile turns the script text into a parser and interpreter pair, and
// RunScript runs that pair from start to end as often as asked. The entries are first timed as
// separate Google Benchmark cases, then PrintRatios compiles them afresh and times script and Lua
// in turn for the ratio.
struct TWork {
    const char* Name;
    int Iterations;     // loop passes (or calls of fib(20)) per run
    QByteArray Script;
    const char* Lua;
};

// Iterations repeats the loop bound written in both texts, so all three must change together or
// the ns figures go wrong. The fib entries use 1, which makes their figure the time of the whole
// call. In concat the string is emptied on reaching 201 characters, about 995 times in 200000
// passes, which keeps the copying per pass bounded.
const TWork kWork[] = {
    {"count", 1000000,
     "VAR i, n: INTEGER;\nBEGIN n := 0; FOR i := 1 TO 1000000 DO n := n + 1; END; END.",
     "local n = 0 for i = 1, 1000000 do n = n + 1 end"},
    {"real", 1000000,
     "VAR i: INTEGER; x: DOUBLE;\nBEGIN x := 0; FOR i := 1 TO 1000000 DO x := x * 0.999999 + 0.5; END; END.",
     "local x = 0.0 for i = 1, 1000000 do x = x * 0.999999 + 0.5 end"},
    {"concat", 200000,
     "VAR i: INTEGER; s: STRING;\nBEGIN s := ''; FOR i := 1 TO 200000 DO s := s + 'x'; IF length(s) > 200 THEN s := ''; END; END; END.",
     "local s = '' for i = 1, 200000 do s = s .. 'x' if #s > 200 then s = '' end end"},
    {"fib20", 1,
     "VAR r: INTEGER;\nFUNCTION Fib(n: INTEGER): INTEGER;\n"
     "BEGIN IF n < 2 THEN Fib := n; ELSE Fib := Fib(n - 1) + Fib(n - 2); END; END;\n"
     "BEGIN r := Fib(20); END.",
     "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end local r = fib(20)"},
    {"fib27", 1,
     "VAR r: INTEGER;\nFUNCTION Fib(n: INTEGER): INTEGER;\n"
     "BEGIN IF n < 2 THEN Fib := n; ELSE Fib := Fib(n - 1) + Fib(n - 2); END; END;\n"
     "BEGIN r := Fib(27); END.",
     "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end local r = fib(27)"},
};

// Members are destroyed in reverse order, so the interpreter goes before the parser whose Code it
// was built from.
struct TCompiled {
    std::unique_ptr<TSeqParser> Parser;
    std::unique_ptr<TSeqInterpreter> Interp;
};

// A compile error is only printed; the interpreter is still built and returned, so callers learn
// of a failure from its state after a run.
TCompiled Compile(const QByteArray& src)
{
    TCompiled c;
    c.Parser = std::make_unique<TSeqParser>("JXSeq 1.0", false);
    c.Parser->InitParser(4096, 0x4FFF);
    c.Parser->Scanner->OpenSourceText(src);
    c.Parser->ResetParser();
    c.Parser->SetInitFunc([](TSeqInterpreter*) {});
    c.Parser->SetExitFunc([](TSeqInterpreter*) {});
    TSeqLibrary::Instance().Register(*c.Parser);
    c.Parser->Parse();
    if (c.Parser->ErrorCount) std::fprintf(stderr, "compile error: %s\n", qPrintable(c.Parser->ErrorMsg()));
    // The same two numbers as in InitParser, passed in the opposite order; keep both calls in
    // step.
    c.Interp = std::make_unique<TSeqInterpreter>(0x4FFF, 4096, c.Parser->Code);
    return c;
}

// Setting stReady first lets one compiled script run again and again without a new parse. The loop
// hands out 1048576 steps at a time and leaves once the interpreter stops running, for whatever
// reason.
void RunScript(TCompiled& c)
{
    c.Interp->SetState(stReady);
    c.Interp->StartInterpret();
    while (c.Interp->IsRunning()) c.Interp->RunSteps(1 << 20);
}

void BM_Script(benchmark::State& st, const TWork* w)
{
    TCompiled c = Compile(w->Script);
    for (auto _ : st) RunScript(c);
    // The rate flag divides the total passes by the elapsed time and the invert flag turns that
    // into seconds per pass: 50 runs of 1000000 passes in 1 s give 20e-9, shown as 20n.
    st.counters["ns_per_iter"] = benchmark::Counter(double(w->Iterations) * double(st.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    if (c.Interp->State() != stEnded) st.SkipWithError("script did not end");
}

#ifdef JX_WITH_LUA
void BM_Lua(benchmark::State& st, const TWork* w)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    luaL_loadstring(L, w->Lua);
    // lua_pcall pops the function it calls, so the compiled chunk is kept in the registry and
    // pushed again for each run.
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : st) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        lua_pcall(L, 0, 0, 0);
    }
    st.counters["ns_per_iter"] = benchmark::Counter(double(w->Iterations) * double(st.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    lua_close(L);
}
#endif

// ns per iteration of the script and of Lua, the whole workload run alternately (so that both
// see the same load), medians of the runs. Goal: each loop within 1.5x Lua.
void PrintRatios()
{
    std::printf("\n%-8s %14s %14s %8s   (medians of %s)\n", "loop", "script ns/it", "lua ns/it", "ratio",
                "alternating runs");
    for (const TWork& w : kWork) {
        TCompiled c = Compile(w.Script);
        // fib(27) makes 635621 calls against 21891 for fib(20), about 29 times the work, so it
        // gets 7 runs instead of 15.
        const int runs = w.Iterations > 1 || std::string(w.Name) == "fib20" ? 15 : 7;
#ifdef JX_WITH_LUA
        lua_State* L = luaL_newstate();
        luaL_openlibs(L);
        luaL_loadstring(L, w.Lua);
        const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
        RunScript(c);
        const auto t = jx::bench::TimePair(
            runs, [&] { RunScript(c); }, [&] { lua_rawgeti(L, LUA_REGISTRYINDEX, ref); lua_pcall(L, 0, 0, 0); });
        lua_close(L);
        // Seconds per run become ns per pass: 0.02 s over 1000000 passes is 20 ns.
        const double s = 1e9 * t.A / w.Iterations, l = 1e9 * t.B / w.Iterations;
        std::printf("%-8s %14.2f %14.2f %7.2fx  (goal <= 1.5x: %s)\n", w.Name, s, l, t.Ratio(),
                    t.Ratio() <= 1.5 ? "met" : "MISSED");
#else
        const auto t = jx::bench::TimePair(runs, [&] { RunScript(c); }, [] {});
        std::printf("%-8s %14.2f %14s %8s\n", w.Name, 1e9 * t.A / w.Iterations, "-", "-");
#endif
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    for (const TWork& w : kWork) {
        // The benchmark keeps the address of the entry, which stays valid because w refers into
        // the static table.
        benchmark::RegisterBenchmark((std::string("Script/") + w.Name).c_str(), BM_Script, &w)->Unit(benchmark::kMillisecond);
#ifdef JX_WITH_LUA
        benchmark::RegisterBenchmark((std::string("Lua/") + w.Name).c_str(), BM_Lua, &w)->Unit(benchmark::kMillisecond);
#endif
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintRatios();
    return 0;
}
