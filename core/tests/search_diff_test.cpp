// The fast project search against the earlier one on random projects: the same hits, in
// the same order, with the same offsets and the same cut at the limit. The texts mix the
// characters whose lowering is unusual (the Kelvin and Angstrom signs, the dotted capital
// I, sigmas, the capital sharp s, a letter that grows when lowered), CRLF and lone CR,
// files that are not UTF-8 or not text at all, and files with more hits than the limit.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "commands/file/search.h"
#include "reference/old_search.h"
#include "test_support.h"

namespace fs = std::filesystem;
using quillory_lib::commands::file::SearchMatch;
using quillory_test::TempDir;

namespace {

const std::vector<std::string> kLetters = {
    "a", "A", "b", "B", "k", "K", "\u212A" /* Kelvin sign */, "i", "I", "\u0130" /* dotted capital I */,
    "\u0131" /* dotless i */, "\u0307" /* combining dot above */, "s", "S", "\u03C3", "\u03A3", "\u03C2" /* final sigma */,
    "\u00DF", "\u1E9E" /* capital sharp s */, "\u00E9", "\u00C9", "\u03C9", "\u03A9", "\u2126" /* ohm sign */,
    "\u00E5", "\u00C5", "\u212B" /* Angstrom sign */, "\u03B8", "\u03F4" /* capital theta symbol */,
    "\u023A" /* grows by a byte when lowered */, "\u2C65", "\u4E2D", "\u6587", "\U0001F600", "\U00010400" /* Deseret */,
    "\U00010428", " ", "x", "y", "z", "Z"};
const std::vector<std::string> kBreaks = {"\n", "\r\n", "\r"};
const std::vector<std::string> kBroken = {"\xFF", "\xC0\xAF", "\xE4\xB8", "\xED\xA0\x80", "\x80"};
const std::vector<std::string> kNames = {"a.md", "b.txt", "c.markdown", "d.json", "e.jsonl", "f.csv", "g.MD", "h.png"};
const std::vector<std::string> kFolders = {"", "sub/", "sub/deep/", ".quillory/", ".git/", "other/"};

class Random {
public:
    explicit Random(uint32_t seed) : rng_(seed) {}
    size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
    bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }
    const std::string& pick(const std::vector<std::string>& v) { return v[below(v.size())]; }
    std::string word(size_t max_letters) {
        std::string w;
        for (size_t i = 0, n = 1 + below(max_letters); i < n; ++i) w += pick(kLetters);
        return w;
    }

private:
    std::mt19937 rng_;
};

std::string random_text(Random& r, const std::vector<std::string>& seeds) {
    std::string text;
    switch (r.below(8)) {
        case 0: {  // not text at all
            for (size_t i = 0, n = r.below(300); i < n; ++i) text += static_cast<char>(r.below(256));
            return text;
        }
        case 1: {  // many hits of one seed, past the limit
            const std::string& seed = r.pick(seeds);
            for (size_t i = 0, n = 40 + r.below(200); i < n; ++i) text += seed + (r.chance(0.5) ? " " : r.pick(kBreaks));
            return text;
        }
        default: break;
    }
    for (size_t i = 0, n = r.below(120); i < n; ++i) {
        const size_t kind = r.below(20);
        if (kind < 3) text += r.pick(kBreaks);
        else if (kind < 6) text += r.pick(seeds);
        else text += r.word(4);
    }
    if (r.chance(0.1)) text.insert(r.below(text.size() + 1), r.pick(kBroken));
    if (r.chance(0.05)) text = "\xEF\xBB\xBF" + text;
    return text;
}

}  // namespace

TEST(SearchDifferential, SameHitsAsTheEarlierSearchOnRandomProjects) {
    Random r(20240521);
    size_t total_hits = 0, capped = 0;
    for (int project = 0; project < 120; ++project) {
        TempDir dir;
        std::vector<std::string> seeds;
        for (int i = 0; i < 4; ++i) seeds.push_back(r.word(3));
        for (size_t f = 0, n = 1 + r.below(10); f < n; ++f)
            quillory_test::write_file(dir / (r.pick(kFolders) + std::to_string(f) + r.pick(kNames)), random_text(r, seeds));

        std::vector<std::string> queries;
        for (int i = 0; i < 6; ++i) queries.push_back(r.chance(0.6) ? r.pick(seeds) : r.word(3));
        queries.push_back(r.pick(seeds) + " " + r.pick(kLetters));
        queries.push_back("\n");
        queries.push_back(r.pick(kBroken));
        for (const std::string& query : queries) {
            const auto want = quillory_test::reference::search_in_project(dir.path().string(), query);
            const auto got = quillory_lib::commands::file::search_in_project(dir.path().string(), query);
            ASSERT_TRUE(got);
            ASSERT_EQ(*got, want) << "project " << project << " query " << testing::PrintToString(query);
            total_hits += want.size();
            capped += want.size() == quillory_lib::commands::file::kSearchResultLimit;
        }
    }
    // The random projects must actually reach the interesting cases.
    EXPECT_GT(total_hits, 5000u);
    EXPECT_GT(capped, 10u);
}
