/*
 * Maps lower-case words of a release name to what they mean, using fixed tables built once on
 * first use and only read afterwards. One lexicon holds, per word, an optional Word (its technical
 * meaning), role bits and a month, so a single lookup answers all three questions. Smaller side
 * tables cover file extensions, audio aliases and languages, where the same text may mean
 * something else or the accepted set is narrower. The public functions expect text already lowered
 * and report an unknown word as null, false or nullopt, except serviceCode, which returns a code
 * for whatever text it gets.
 */
#include "core/release/WordTable.hpp"

#include <deque>

#include "core/release/StringTable.hpp"

namespace pellora::core::words {

namespace {

using K = Word::Kind;

// Packs an enumerator into the common Word::value field. The number means nothing without the
// Word's kind, so a reader has to check the kind before casting back, and enumerators must fit in
// 16 bits.
constexpr std::int16_t v(auto e) { return static_cast<std::int16_t>(e); }

// One language with its synonyms as a space-separated list. Each synonym becomes its own key, so
// "fre fra" yields two entries that both give French.
struct LanguagePair {
    std::string_view words;
    Language language;
};

// Full language words, in the order they join the table.
constexpr LanguagePair kLanguageWords[] = {
    {"english", Language::english},
    {"french truefrench vff vfq vfi vf2 vff", Language::french},
    {"german", Language::german},
    {"spanish castellano latino", Language::spanish},
    {"italian italiano", Language::italian},
    {"portuguese brazilian", Language::portuguese},
    {"russian", Language::russian},
    {"japanese", Language::japanese},
    {"korean", Language::korean},
    {"chinese mandarin cantonese", Language::chinese},
    {"dutch flemish", Language::dutch},
    {"swedish", Language::swedish},
    {"danish", Language::danish},
    {"norwegian", Language::norwegian},
    {"finnish", Language::finnish},
    {"polish", Language::polish},
    {"czech", Language::czech},
    {"hungarian", Language::hungarian},
    {"turkish", Language::turkish},
    {"arabic", Language::arabic},
    {"hindi", Language::hindi},
    {"thai", Language::thai},
    {"greek", Language::greek},
    {"hebrew", Language::hebrew},
    {"ukrainian", Language::ukrainian},
    {"vietnamese", Language::vietnamese},
};

// Three-letter language codes (weak: taken only next to technical words).
constexpr LanguagePair kLanguageCodes[] = {
    {"eng", Language::english},     {"fre fra", Language::french},   {"ger deu", Language::german},
    {"spa", Language::spanish},     {"ita", Language::italian},      {"por", Language::portuguese},
    {"rus", Language::russian},     {"jpn jap", Language::japanese}, {"kor", Language::korean},
    {"chi zho", Language::chinese}, {"dut nld", Language::dutch},    {"swe", Language::swedish},
    {"dan", Language::danish},      {"nor", Language::norwegian},    {"fin", Language::finnish},
    {"pol", Language::polish},      {"cze ces", Language::czech},    {"hun", Language::hungarian},
    {"tur", Language::turkish},     {"ara", Language::arabic},       {"hin", Language::hindi},
    {"tha", Language::thai},        {"gre", Language::greek},        {"heb", Language::hebrew},
    {"ukr", Language::ukrainian},   {"vie", Language::vietnamese},
};

// Names added without the weak mark. The text here is what gets matched, while the stored code
// comes from serviceCode, so "amzn" and "amazon" both end up as "AMZN".
constexpr std::string_view kStrongServices =
    "amzn amazon nf netflix dsnp dsny atvp atv+ hmax hulu pcok pmtp crav stan itv all4 tubi pluz roku vmeo snet "
    "syfy amc amcp bcore cbsn hbo sho showtime stz starz mtv dscp dcu crit mubi hidi funi abema bili vudu ifc "
    "tvnz tver dnsp";
// Names that are also ordinary words or very short, such as "max", "red", "it" and "now". They
// carry the weak mark so that the matcher can tell them from the distinctive names above.
constexpr std::string_view kWeakServices =
    "max cc red it ip bbc cbs fox abc nbc cw nick nowtv now comedycentral paramount cr";

// All vocabulary, filled by the constructor and constant from then on. Pointers to lexicon entries
// are handed out to callers, so nothing may be inserted after construction: growing the lexicon
// would move its values.
struct Tables {
    FrozenStringMap<Lexeme> lexicon;
    std::size_t wordCount = 0;
    StringMap<FileKind> extensions;
    StringMap<AudioCodec> audioAliases;
    StringMap<Language> languageWords;
    StringMap<Language> languageCodes;
    std::deque<std::string> serviceCodes;  // stable storage for Word::code

    // Gives the same Word to every word in the list. A word listed twice keeps the Word added
    // last, while its roles and month stay untouched, so the order of the calls matters only
    // between lists that share a word.
    void add(std::string_view list, Word word) {
        forEachWord(list, [&](std::string_view w) { lexicon.at(w).word = word; });
    }

    // Sets a role bit without clearing earlier ones and creates the entry if needed. A word known
    // only by role, such as "episode", therefore has a Lexeme but no Word.
    void addRole(std::string_view list, Lexeme::Role role) {
        forEachWord(list, [&](std::string_view w) { lexicon.at(w).roles |= role; });
    }

    void addServices(std::string_view list, bool weak) {
        forEachWord(list, [&](std::string_view w) {
            // A deque does not move its elements on emplace_back, so codes stored earlier stay
            // where they are. In a vector, growth would relocate the strings and leave Word::code
            // pointing at freed memory.
            const std::string& code = serviceCodes.emplace_back(serviceCode(w));
            lexicon.at(w).word = Word{.kind = K::service, .weak = weak, .code = code};
        });
    }

    Tables() {
        add("480p 480i", {.kind = K::res, .value = v(Resolution::p480)});
        add("576p 576i", {.kind = K::res, .value = v(Resolution::p576)});
        add("720p 720i", {.kind = K::res, .value = v(Resolution::p720)});
        add("1080p 1080i", {.kind = K::res, .value = v(Resolution::p1080)});
        add("2160p", {.kind = K::res, .value = v(Resolution::p2160)});
        // These share the value of "2160p" but are marked weak, which keeps a loose label apart
        // from an explicit line count.
        add("4k uhd", {.kind = K::res, .weak = true, .value = v(Resolution::p2160)});

        // Strong and plain source words can give the same Source and differ only in the strong
        // mark: "webdl" and "web" both mean webDL, but only the first is strong.
        const auto strong = [&](std::string_view list, Source s) {
            add(list, {.kind = K::src, .strong = true, .value = v(s)});
        };
        strong("bluray bdrip brrip bd25 bd50 bdmv blurayrip bluraycomplete", Source::bluRay);
        strong("remux bdremux uhdremux", Source::remux);
        strong("webdl webdlrip", Source::webDL);
        strong("webrip webhdrip", Source::webRip);
        strong("hdtv hdtvrip tvhd", Source::hdtv);
        strong("pdtv sdtv dsr dsrip tvrip satrip dvbrip", Source::sdtv);
        strong("dvdrip dvdr dvd5 dvd9 dvdrmux", Source::dvd);
        strong("dvdscr dvdscreener screener", Source::screener);
        strong("camrip hdcam", Source::cam);
        strong("telesync hdts", Source::telesync);
        strong("telecine hdtc", Source::telecine);
        strong("workprint", Source::workprint);
        strong("vhsrip", Source::vhs);

        const auto weak = [&](std::string_view list, Source s) { add(list, {.kind = K::src, .value = v(s)}); };
        weak("web", Source::webDL);
        weak("dvd", Source::dvd);
        weak("bd", Source::bluRay);
        weak("hdrip", Source::webRip);
        weak("cam", Source::cam);
        weak("ts", Source::telesync);
        weak("tc", Source::telecine);
        weak("wp", Source::workprint);
        weak("scr r5 r6", Source::screener);
        weak("vhs", Source::vhs);

        const auto codec = [&](std::string_view list, VideoCodec c) { add(list, {.kind = K::codec, .value = v(c)}); };
        codec("x264 h264 avc avchd", VideoCodec::h264);
        codec("x265 h265 hevc", VideoCodec::h265);
        codec("av1", VideoCodec::av1);
        codec("vp9", VideoCodec::vp9);
        codec("xvid", VideoCodec::xvid);
        codec("divx", VideoCodec::divx);
        codec("mpeg2", VideoCodec::mpeg2);
        codec("vc1", VideoCodec::vc1);

        const auto hdr = [&](std::string_view list, HDRFormat h) { add(list, {.kind = K::hdr, .value = v(h)}); };
        hdr("hdr", HDRFormat::hdr);
        hdr("hdr10", HDRFormat::hdr10);
        hdr("hdr10+ hdr10plus hdr10p", HDRFormat::hdr10Plus);
        hdr("dv dovi dolbyvision", HDRFormat::dolbyVision);
        hdr("hlg", HDRFormat::hlg);
        hdr("sdr", HDRFormat::sdr);

        // For this kind the value is the bit depth itself and not an enumerator, so "hi10p" stores
        // 10.
        add("8bit", {.kind = K::bits, .value = 8});
        add("10bit hi10p hi10 10bits", {.kind = K::bits, .value = 10});
        add("12bit", {.kind = K::bits, .value = 12});

        const auto audio = [&](std::string_view list, AudioCodec a) { add(list, {.kind = K::audio, .value = v(a)}); };
        audio("aac aaclc", AudioCodec::aac);
        audio("ac3 dd dolbydigital", AudioCodec::ac3);
        audio("eac3 dd+ ddp ddplus", AudioCodec::eac3);
        audio("dts dca dtses dtshdes", AudioCodec::dts);
        audio("dtshd dtshra", AudioCodec::dtsHD);
        audio("dtshdma dtsma", AudioCodec::dtsHDMA);
        audio("dtsx", AudioCodec::dtsX);
        audio("truehd", AudioCodec::trueHD);
        audio("atmos", AudioCodec::atmos);
        audio("flac", AudioCodec::flac);
        audio("opus", AudioCodec::opus);
        audio("mp3", AudioCodec::mp3);
        audio("lpcm pcm", AudioCodec::pcm);

        // Full words go both into the lexicon and into languageWords, which holds nothing but
        // these. A repeated word such as "vff" simply overwrites itself with the same language.
        for (const LanguagePair& pair : kLanguageWords) {
            add(pair.words, {.kind = K::lang, .value = v(pair.language)});
            forEachWord(pair.words,
                        [&](std::string_view w) { languageWords.insert_or_assign(std::string(w), pair.language); });
        }
        // Codes get a table of their own, so languageWord("eng") finds nothing while
        // languageCode("eng") gives English. In the lexicon they differ from the full words by the
        // weak mark.
        for (const LanguagePair& pair : kLanguageCodes) {
            add(pair.words, {.kind = K::lang, .weak = true, .value = v(pair.language)});
            forEachWord(pair.words,
                        [&](std::string_view w) { languageCodes.insert_or_assign(std::string(w), pair.language); });
        }
        // Joins the lexicon only. A lookup of "multi" gives a language Word, but
        // languageWord("multi") returns nullopt.
        add("multi", {.kind = K::lang, .value = v(Language::multi)});
        add("dl", {.kind = K::dl});

        const auto edition = [&](std::string_view list, Edition e) { add(list, {.kind = K::edition, .value = v(e)}); };
        edition("extended", Edition::extended);
        edition("uncut", Edition::uncut);
        edition("unrated", Edition::unrated);
        edition("theatrical", Edition::theatrical);
        edition("imax", Edition::imax);
        edition("remastered remaster", Edition::remastered);
        edition("restored", Edition::restored);
        edition("criterion", Edition::criterion);
        edition("redux", Edition::redux);
        edition("despecialized", Edition::despecialized);
        // Lists are split at spaces alone, so the apostrophe is part of the key, as is the plus in
        // "dd+" or "hdr10+". Such an entry matches only if the token still contains that
        // character.
        edition("collectors collector's", Edition::collectorsEdition);
        edition("anniversary", Edition::anniversaryEdition);

        const auto flag = [&](std::string_view list, ReleaseFlag f) { add(list, {.kind = K::flag, .value = v(f)}); };
        flag("3d hsbs hou sbs", ReleaseFlag::threeD);
        flag("hc hardsub hardsubs hardcoded hcsub hcsubs korsub", ReleaseFlag::hardcodedSubs);
        flag("subbed sub subs subtitled engsub engsubs fansub fansubs softsubs vostfr subfrench multisub multisubs",
             ReleaseFlag::subbed);
        flag("dubbed dub", ReleaseFlag::dubbed);
        flag("internal", ReleaseFlag::internalRelease);
        flag("batch", ReleaseFlag::batch);

        add("proper", {.kind = K::proper});
        add("repack", {.kind = K::repack});
        add("rerip", {.kind = K::rerip});
        add("real", {.kind = K::real});
        add("special specials ova oad ona", {.kind = K::special});

        // Noise words carry no value, but having a Word makes lookup return non-null, so they
        // count as known vocabulary and not as unknown text.
        add("ws fs retail limited ltd readnfo nfofix dirfix samplefix syncfix subfix hybrid hdlight uhdbd rip ntsc "
            "pal lc he hd sd full",
            {.kind = K::noise});

        addServices(kStrongServices, false);
        addServices(kWeakServices, true);

        const auto ext = [&](std::string_view list, FileKind kind) {
            forEachWord(list, [&](std::string_view w) { extensions.emplace(w, kind); });
        };
        // Extensions are kept out of the lexicon because the same letters can differ in meaning:
        // "ts" is a video file here but a telesync source as a word. Keys have no leading dot.
        ext("mkv mp4 m4v avi mov wmv mpg mpeg flv webm m2ts ts vob iso ogm divx 3gp mts", FileKind::video);
        ext("srt ass ssa sub idx vtt sup smi sbv", FileKind::subtitle);
        ext("rar zip 7z tar gz tgz", FileKind::archive);
        ext("nfo txt jpg jpeg png gif exe url sfv md5 db ini diz torrent par2 srr xml log bat sh html htm lnk nzb "
            "m3u pdf epub cue mka flac mp3 m4a",
            FileKind::nonMedia);

        // Narrower than the audio words of the lexicon: "aaclc", "ddplus" and "dtsx" are words
        // there but not aliases here, so adding a codec word above does not extend this table.
        audioAliases = {{"aac", AudioCodec::aac},   {"dd", AudioCodec::ac3},        {"dd+", AudioCodec::eac3},
                        {"ddp", AudioCodec::eac3},  {"dts", AudioCodec::dts},       {"flac", AudioCodec::flac},
                        {"opus", AudioCodec::opus}, {"truehd", AudioCodec::trueHD}, {"atmos", AudioCodec::atmos},
                        {"lpcm", AudioCodec::pcm},  {"pcm", AudioCodec::pcm},       {"eac3", AudioCodec::eac3},
                        {"ac3", AudioCodec::ac3},   {"dtshd", AudioCodec::dtsHD},   {"dtshdma", AudioCodec::dtsHDMA},
                        {"mp3", AudioCodec::mp3}};

        // Roles combine on one entry: "season" and "series" receive this bit here and seasonWord
        // further down.
        addRole("series season seasons collection show pack boxset box set run saga", Lexeme::completeFollower);

        addRole(
            "web blu hd dvd bd br uhd h mpeg vc dts e ac dolby multi dual director directors director's special "
            "ultimate final rogue open extended theatrical complete omake omakes vostfr subfrench truefrench "
            "sample behind deleted making gag",
            Lexeme::phraseHead);

        // The numbering words of the scanner and the words that mark bonus material.
        addRole("season seasons saison staffel temporada stagione seizoen sezon series", Lexeme::seasonWord);
        addRole("episode episodes ep eps episodio folge", Lexeme::episodeWord);
        addRole(
            "featurette featurettes trailer trailers bonus interview interviews ncop nced creditless blooper "
            "bloopers outtakes teaser promo extras",
            Lexeme::extraWord);
        // The position in the array gives the month, so the order must stay January to December.
        // "sept" sits at index 8 and is stored as month 9.
        constexpr std::string_view kMonths[] = {
            "jan january", "feb february", "mar march",          "apr april",   "may",          "jun june",
            "jul july",    "aug august",   "sep sept september", "oct october", "nov november", "dec december"};
        for (std::size_t m = 0; m < std::size(kMonths); ++m) {
            forEachWord(kMonths[m], [&](std::string_view w) { lexicon.at(w).month = static_cast<std::int8_t>(m + 1); });
        }
    }
};

// The first call builds the tables, and the language guarantees a single construction even if
// several threads arrive together. Each new lexicon key scans the existing keys and rebuilds the
// index, a cost paid only this once.
const Tables& tables() {
    static const Tables instance;
    return instance;
}

}  // namespace

// Returns the whole entry, or null for an unknown word. The pointer stays valid until the
// program's static objects are destroyed. Upper-case text is not found, because matching is by
// exact bytes.
const Lexeme* classify(std::string_view lowerText) { return tables().lexicon.find(lowerText); }

// Narrower than classify: null also for entries that have only roles or a month. "jan" has a
// Lexeme with month 1, yet lookup("jan") is null.
const Word* lookup(std::string_view lowerText) {
    const Lexeme* lexeme = classify(lowerText);
    return lexeme != nullptr && lexeme->word ? &*lexeme->word : nullptr;
}

std::optional<FileKind> extensionKind(std::string_view lowerExtension) {
    const auto& table = tables().extensions;
    const auto it = table.find(lowerExtension);
    if (it == table.end()) return std::nullopt;
    return it->second;
}

// Runs while the tables are being built, through addServices, so it must not call tables() or
// anything that does: re-entering the initialization of that static is undefined behaviour. Its
// exceptions therefore live in a local constant array.
std::string serviceCode(std::string_view word) {
    struct Special {
        std::string_view word, code;
    };
    // Words whose code is not just their upper-case form: several spellings share one code ("dsny"
    // and "dnsp" give "DSNP"), and "it" and "ip" keep a lower-case first letter.
    static constexpr Special kSpecial[] = {
        {"amazon", "AMZN"},    {"netflix", "NF"},   {"dsny", "DSNP"}, {"dnsp", "DSNP"},
        {"atv+", "ATVP"},      {"showtime", "SHO"}, {"starz", "STZ"}, {"comedycentral", "CC"},
        {"paramount", "PMTP"}, {"it", "iT"},        {"ip", "iP"},     {"nowtv", "NOW"}};
    for (const auto& s : kSpecial) {
        if (s.word == word) return std::string(s.code);
    }
    // Without an exception the code is the word with a-z raised. Other bytes pass through, so
    // "all4" becomes "ALL4".
    std::string upper(word);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

std::optional<AudioCodec> audioAlias(std::string_view letters) {
    const auto& table = tables().audioAliases;
    const auto it = table.find(letters);
    if (it == table.end()) return std::nullopt;
    return it->second;
}

bool isCompleteFollower(std::string_view lowerText) {
    const Lexeme* lexeme = classify(lowerText);
    return lexeme != nullptr && (lexeme->roles & Lexeme::completeFollower) != 0;
}

std::optional<Language> languageWord(std::string_view lowerText) {
    const auto& table = tables().languageWords;
    const auto it = table.find(lowerText);
    if (it == table.end()) return std::nullopt;
    return it->second;
}

std::optional<Language> languageCode(std::string_view lowerText) {
    const auto& table = tables().languageCodes;
    const auto it = table.find(lowerText);
    if (it == table.end()) return std::nullopt;
    return it->second;
}

// Counts distinct words that have a Word, leaving out entries with only a role or a month. The
// lexicon cannot change after construction, so the result is computed once and kept.
std::size_t wordCount() {
    static const std::size_t count = [] {
        std::size_t n = 0;
        tables().lexicon.forEach([&](std::string_view, const Lexeme& lexeme) { n += lexeme.word ? 1 : 0; });
        return n;
    }();
    return count;
}

}  // namespace pellora::core::words
