// The lexer and the locator over the Free Pascal and Lazarus source trees (or, when neither is
// installed, a generated corpus of about the same size), against a plain byte loop over the
// same text.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "pascal/uLineEnds.h"
#include "pascal/uPasParser.h"
#include "pascal/uUsesParser.h"

using namespace pascal;
namespace fs = std::filesystem;

namespace {

// Appends whole units until their sizes add up to `bytes`, so the corpus overshoots the target by
// less than one unit, and a target of 0 gives no files. The text depends only on the counters, so
// every run gets the same corpus.
std::vector<std::string> GeneratedCorpus(size_t bytes)
{
    std::vector<std::string> files;
    size_t total = 0;
    for (int n = 0; total < bytes; ++n) {
        std::string t = "unit Gen" + std::to_string(n) +
                        ";\r\n\r\n{$mode objfpc}{$H+}\r\n\r\ninterface\r\n\r\n"
                        "uses\r\n  SysUtils, Classes, Gen.Types;\r\n\r\ntype\r\n";
        for (int i = 0; i < 40; ++i) {
            const std::string k = std::to_string(i);
            t += "  // Record number " + k +
                 " of the generated unit.\r\n"
                 "  TRec" +
                 k +
                 " = record\r\n    Name: string;\r\n    Value: Integer; { the value }\r\n"
                 "    Scale: Double;\r\n  end;\r\n\r\n"
                 "function Compute" +
                 k + "(const R: TRec" + k + "; X: Int64): Double;\r\n";
        }
        t += "\r\nimplementation\r\n\r\nuses\r\n  Math;\r\n\r\n";
        // One body per function declared above, numbered alike. Together with the declarations
        // they give the lexer all three comment forms, a hex and an exponent number, a character
        // code and a string with a doubled quote.
        for (int i = 0; i < 40; ++i) {
            const std::string k = std::to_string(i);
            t +=
                "function Compute" + k + "(const R: TRec" + k +
                "; X: Int64): Double;\r\nbegin\r\n"
                "  (* scale the value *)\r\n  if R.Value > $FF then\r\n    Result := R.Scale * 1.5e3 + X\r\n"
                "  else\r\n    Result := Length(R.Name) + #13 + 'it''s';\r\nend;\r\n\r\n";
        }
        t += "end.\r\n";
        total += t.size();
        files.push_back(std::move(t));
    }
    return files;
}

// The static is filled on the first call. The benchmarks make that call before their timed loops,
// so reading or generating the files is not measured.
const std::vector<std::string>& Corpus()
{
    static const std::vector<std::string> files = [] {
        std::vector<std::string> out;
        const std::pair<const char*, fs::path> trees[] = {{"Free Pascal", TESSALY_FPC_SOURCE_ROOT},
                                                          {"Lazarus", TESSALY_LAZARUS_SOURCE_ROOT}};
        std::string found;
        for (const auto& [tree, root] : trees) {
            std::error_code ec;
            // With `ec` passed, a root that does not exist gives false here instead of throwing.
            if (root.empty() || !fs::is_directory(root, ec))
                continue;
            found += (found.empty() ? "" : " and ") + std::string(tree);
            for (const auto& e : fs::recursive_directory_iterator(
                     root, fs::directory_options::skip_permission_denied)) {
                std::string ext = e.path().extension().string();
                // Lower-cased so that ".PAS" passes the test below; the unsigned char parameter
                // keeps std::tolower defined for bytes above 127.
                std::transform(ext.begin(), ext.end(), ext.begin(),
                               [](unsigned char c) { return std::tolower(c); });
                if (!e.is_regular_file() || (ext != ".pas" && ext != ".pp" && ext != ".inc" &&
                                             ext != ".dpr" && ext != ".lpr"))
                    continue;
                std::ifstream in(e.path(), std::ios::binary);
                std::ostringstream s;
                s << in.rdbuf();
                // Only files read from disk need this: the literals of the generated units already
                // end their lines with "\r\n".
                out.push_back(ToCrLf(s.str()));
            }
        }
        // One tree that yields files is enough to keep the generated corpus out. The target is 200
        // * 1,048,576 = 209,715,200 bytes.
        if (out.empty())
            out = GeneratedCorpus(200u << 20);
        size_t bytes = 0;
        for (const auto& f : out)
            bytes += f.size();
        // Goes to stderr, apart from the benchmark's report on stdout.
        std::fprintf(stderr, "corpus: %zu files, %zu bytes (%s)\n", out.size(), bytes,
                     found.empty() ? "generated" : (found + " trees").c_str());
        return out;
    }();
    return files;
}

int64_t CorpusBytes()
{
    int64_t n = 0;
    for (const auto& f : Corpus())
        n += static_cast<int64_t>(f.size());
    return n;
}

// The floor: one pass over every byte up to the NUL, as the lexer must make. The exit test on
// each byte keeps it a byte loop, as the lexer's is.
void BM_ByteLoop(benchmark::State& state)
{
    const auto& files = Corpus();
    for (auto _ : state) {
        size_t lineFeeds = 0;
        for (const std::string& f : files)
            for (const char* p = f.c_str(); *p; ++p)
                lineFeeds += *p == '\n';
        // Without a use of the count the compiler could drop the whole loop.
        benchmark::DoNotOptimize(lineFeeds);
    }
    state.SetBytesProcessed(state.iterations() * CorpusBytes());
}

void BM_Lexer(benchmark::State& state)
{
    const auto& files = Corpus();
    // Runs on over all iterations, because the rate counter below divides the total by the whole
    // run's time.
    size_t tokens = 0;
    for (auto _ : state) {
        TmPasParser p;
        for (const std::string& f : files) {
            p.SetSource(f.c_str());
            // Reads before it tests, so the loop does not depend on what Token() holds right after
            // SetSource. The closing tkNull is counted too, so each file adds at least one token.
            do {
                p.NextToken();
                ++tokens;
            } while (p.Token().Kind != tkNull);
        }
        benchmark::DoNotOptimize(tokens);
    }
    state.SetBytesProcessed(state.iterations() * CorpusBytes());
    state.counters["tokens"] =
        benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
}

// Times both calls together on each file, while the byte rate counts the file's size once.
void BM_LocateAndFind(benchmark::State& state)
{
    const auto& files = Corpus();
    // In a generated unit this is the first name of the interface's uses clause.
    const std::string name = "SysUtils";
    for (auto _ : state) {
        int64_t sum = 0;
        for (const std::string& f : files) {
            int32_t ie, iu, me, mu, clause;
            LocateUnitSections(f, ie, iu, me, mu);
            // Adding up the results keeps both calls' work in use. The four positions are read for
            // every file, includes among them, so LocateUnitSections has to set them all.
            sum += ie + iu + me + mu + FindUsedUnit(f, name, clause);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * CorpusBytes());
}

// Run in this order, floor first; all three report bytes per second over the same corpus, so their
// rates compare directly.
BENCHMARK(BM_ByteLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lexer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocateAndFind)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
