/*
 * Reads the catalogue from JSON text into Catalogue values, checking it on the way, and writes it
 * back. Parse runs the JSON parser through CountingIterator and LineRecorder, which build the
 * document and note the lines of its fields by path. Reader and the Read functions then take the
 * fields out, and Reader::Fail looks a path up so that the CatalogueError names file, line and
 * field. Promoted projects and creative files on disk are checked once all the projects are read.
 * CatalogueToJson writes the form that the readers take, and CopyCreativeFiles carries the
 * creative files to another folder.
 */
#include "kitserver/Catalogue.h"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <unordered_map>

#include "kitserver/Signature.h"

namespace kitserver {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using VeltoInteractive::EnumFromName;
using VeltoInteractive::EnumMembers;
using VeltoInteractive::EnumName;
using VeltoInteractive::KitEnum;

namespace {

// Feeds the parser one character at a time and counts the lines it passes,
// so that the handler below knows on which line each field starts.
struct LineCounter {
  // Counted from 1, and moved on when a newline is passed, not when it is first looked at.
  int line = 1;
  int tokenLine = 1;  // line of the last character read that is not white space
};

// Copies share one counter through the pointer, so the count goes on whichever copy the parser
// advances. The text may be passed only once, hence the input iterator category: a second pass
// would count its lines again.
class CountingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator(const char* at, LineCounter* lineCounter) : p(at), counter(lineCounter) {}
  reference operator*() const { return *p; }
  CountingIterator& operator++() {
    // The parser reads one character past a number: white space read
    // that way must not move the field to the next line.
    if (*p == '\n')
      ++counter->line;
    else if (*p != ' ' && *p != '\t' && *p != '\r')
      counter->tokenLine = counter->line;
    ++p;
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator old = *this;
    ++*this;
    return old;
  }
  bool operator==(const CountingIterator& other) const { return p == other.p; }

 private:
  const char* p;
  LineCounter* counter;
};

// Builds the document and records the line of every object, array element
// and key, by path ("Projects[2].Stores.Google").
class LineRecorder {
 public:
  using Dom = nlohmann::detail::json_sax_dom_parser<Json>;
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  // The true makes the document builder throw its errors instead of returning false; Parse catches
  // them and turns them into CatalogueErrors. The counter and the map are held by reference and
  // must outlive the recorder.
  LineRecorder(Json& root, const LineCounter& lineCounter, std::unordered_map<std::string, int>& fieldLines)
      : dom(root, true), counter(lineCounter), lines(fieldLines) {}

  bool null() { return Value(dom.null()); }
  bool boolean(bool v) { return Value(dom.boolean(v)); }
  bool number_integer(number_integer_t v) { return Value(dom.number_integer(v)); }
  bool number_unsigned(number_unsigned_t v) { return Value(dom.number_unsigned(v)); }
  bool number_float(number_float_t v, const string_t& s) { return Value(dom.number_float(v, s)); }
  bool string(string_t& v) { return Value(dom.string(v)); }
  bool binary(binary_t& v) { return Value(dom.binary(v)); }
  bool start_object(std::size_t n) {
    // Before the push, while the innermost frame is still the array that holds this object;
    // afterwards the path would be that of the object's inside.
    Enter();
    frames.push_back({false, 0, ""});
    return dom.start_object(n);
  }
  // A key given twice in one object is refused: the reader would see only
  // one of its values.
  bool key(string_t& k) {
    // Set before Path is called, since Path reads the key from the frame.
    frames.back().key = k;
    if (!frames.back().keys.insert(k).second) {
      // Returning false ends the parse without an exception, so Parse has to look at this field
      // afterwards to learn that the document is incomplete.
      duplicate = {Path(), counter.tokenLine};
      return false;
    }
    lines.emplace(Path(), counter.tokenLine);
    return dom.key(k);
  }
  // The path and line of a key given twice.
  std::optional<std::pair<std::string, int>> duplicate;
  bool end_object() {
    // The object's own frame goes first, so that ElementDone counts in the array around it, if
    // there is one.
    frames.pop_back();
    ElementDone();
    return dom.end_object();
  }
  bool start_array(std::size_t n) {
    Enter();
    frames.push_back({true, 0, ""});
    return dom.start_array(n);
  }
  bool end_array() {
    frames.pop_back();
    ElementDone();
    return dom.end_array();
  }
  template <class Exception>
  bool parse_error(std::size_t position, const std::string& token, const Exception& e) {
    return dom.parse_error(position, token, e);
  }

 private:
  // One open object or array. An array uses the index, which is that of the element being read or,
  // between elements, of the next one. An object uses the key read last and the set of keys seen
  // so far.
  struct Frame {
    bool array;
    int index;
    std::string key;
    std::set<std::string> keys = {};
  };
  // A value starts: inside an array it is the next element.
  void Enter() {
    // A value under a key needs no entry here, because key() has already recorded that path.
    if (!frames.empty() && frames.back().array) {
      lines.emplace(Path(true), counter.tokenLine);
    }
  }
  bool Value(bool ok) {
    // A plain value starts and ends in one call: in an array at index 1 it is recorded as element
    // 1, and the index then moves to 2.
    Enter();
    ElementDone();
    return ok;
  }
  // An element of an array is complete: the next one gets the next index.
  void ElementDone() {
    if (!frames.empty() && frames.back().array) ++frames.back().index;
  }
  std::string Path(bool nextElement = false) const {
    std::string path;
    // Joins the open frames from the outside in. An object with key "Projects", an array at index
    // 2, an object with key "Stores" and one with key "Google" give "Projects[2].Stores.Google".
    // The index of the innermost array is added only when nextElement is set.
    for (std::size_t i = 0; i < frames.size(); ++i) {
      const Frame& f = frames[i];
      if (f.array) {
        bool last = i + 1 == frames.size();
        if (last && !nextElement) continue;
        path += fmt::format("[{}]", f.index);
      } else {
        if (!path.empty()) path += '.';
        path += f.key;
      }
    }
    return path;
  }

 private:
  Dom dom;
  const LineCounter& counter;
  std::unordered_map<std::string, int>& lines;
  std::vector<Frame> frames;
};

// Texts the game scans for error words before it reads a reply: a reply
// holding one of them would be thrown away whole.
constexpr std::string_view kReplyErrorWords[] = {"failed", "sorry", "invalid", "mismatch"};
// Matched in exactly this letter case, unlike the words above: an ad key holding "Failed" is
// refused, one holding "failed" is not.
constexpr std::string_view kIdentifierErrorWords[] = {"Failed", "Invalid", "No Data"};

bool ContainsErrorWord(std::string_view text) {
  // Works on a lower-case copy and finds the words inside longer ones too, so "Invalidated" is
  // refused for its "invalid". The sentence in the last line is looked for in the original text,
  // with its capitals.
  std::string lower(text);
  // The cast matters for bytes above 127: tolower is undefined for a negative value other than
  // EOF, and char may be signed.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (std::string_view word : kReplyErrorWords)
    if (lower.find(word) != std::string::npos) return true;
  return text.find("No Promo Message Synced") != std::string_view::npos;
}

bool ContainsIdentifierErrorWord(std::string_view text) {
  for (std::string_view word : kIdentifierErrorWords)
    if (text.find(word) != std::string_view::npos) return true;
  return false;
}

// The error message in ReadIdentifiers spells these names out by hand, so a change here needs the
// same change there.
constexpr std::string_view kNetworks[] = {"ISKey",       "AdmobAppId", "FBAppId", "GAGameKey",
                                          "GASecretKey", "FPGameId",   "FPAPIKey"};

// The enum's names as "A, B, C", for the message that refuses an unknown one.
template <KitEnum E>
std::string MemberList() {
  std::string list;
  for (const auto& m : EnumMembers<E>()) {
    if (!list.empty()) list += ", ";
    list += m.name;
  }
  return list;
}

// Reads the checked document into a Catalogue, failing with the line and
// path of the first bad field.
class Reader {
 public:
  Reader(std::string fileName, const std::unordered_map<std::string, int>& fieldLines)
      : file(std::move(fileName)), lines(fieldLines) {}

  [[noreturn]] void Fail(const std::string& path, const std::string& message) const {
    auto it = lines.find(path);
    // A field that is missing is reported at its object's line.
    std::string at = path;
    while (it == lines.end() && !at.empty()) {
      std::size_t cut = at.find_last_of(".[");
      at = cut == std::string::npos ? std::string() : at.substr(0, cut);
      it = lines.find(at);
    }
    int line = it == lines.end() ? 1 : it->second;
    throw CatalogueError(fmt::format("{}:{}: {}: {}", file, line, path.empty() ? "(top)" : path, message));
  }

  // The object at `path`, with only the keys in `allowed`.
  const Json& Object(const Json& j, const std::string& path, std::initializer_list<std::string_view> allowed) const {
    if (!j.is_object()) Fail(path, "must be an object");
    // A misspelt optional field would otherwise be passed over and its default used without a
    // word. The unknown key has a recorded line of its own, so the error points straight at it.
    for (const auto& [key, value] : j.items())
      if (std::find(allowed.begin(), allowed.end(), key) == allowed.end())
        Fail(Join(path, key), "is not a known field");
    return j;
  }

  // Returns a pointer into the document, valid as long as the document is. Null comes back only
  // for a field that is not required; a missing required one throws, so callers that pass true
  // need no null check.
  const Json* Field(const Json& obj, const std::string& path, std::string_view key, bool required) const {
    auto it = obj.find(key);
    if (it == obj.end()) {
      if (required) Fail(Join(path, key), "is missing");
      return nullptr;
    }
    return &*it;
  }

  // The field must be present and not empty. A caller with an optional text asks Field first, as
  // ReadOwnFields does for the secret.
  std::string String(const Json& obj, const std::string& path, std::string_view key, std::size_t maxLength) const {
    const Json* j = Field(obj, path, key, true);
    if (!j->is_string()) Fail(Join(path, key), "must be a text");
    std::string s = j->get<std::string>();
    if (s.empty()) Fail(Join(path, key), "must not be empty");
    if (s.size() > maxLength) Fail(Join(path, key), fmt::format("is longer than {} characters", maxLength));
    return s;
  }

  std::int32_t Int(const Json& j, const std::string& path) const {
    // The parser keeps numbers without a minus sign as unsigned and negative ones as signed, so
    // each kind is compared in its own type before it is narrowed. 2147483647 passes, 2147483648
    // is refused, and so is 1.0, which is a floating-point number to the parser.
    bool fits = j.is_number_unsigned()
                    ? j.get<std::uint64_t>() <= INT32_MAX
                    : j.is_number_integer() && j.get<std::int64_t>() >= INT32_MIN && j.get<std::int64_t>() <= INT32_MAX;
    if (!fits) Fail(path, "must be a whole number of 32 bits");
    return j.get<std::int32_t>();
  }

  std::int32_t Int(const Json& obj, const std::string& path, std::string_view key,
                   std::optional<std::int32_t> def) const {
    // A field without a default is required, so a null pointer here means that def holds a value
    // and may be read.
    const Json* j = Field(obj, path, key, !def);
    return j ? Int(*j, Join(path, key)) : *def;
  }

  bool Bool(const Json& obj, const std::string& path, std::string_view key, bool def) const {
    const Json* j = Field(obj, path, key, false);
    if (!j) return def;
    if (!j->is_boolean()) Fail(Join(path, key), "must be true or false");
    return j->get<bool>();
  }

  // Takes the value itself instead of a field of an object, so the readers can also pass a key
  // wrapped as a JSON text, such as a store name. Anything but a text falls through to the same
  // failure as an unknown name.
  template <KitEnum E>
  E Enum(const Json& j, const std::string& path) const {
    if (j.is_string())
      if (auto e = EnumFromName<E>(j.get<std::string>())) return *e;
    Fail(path, fmt::format("must be one of {}", MemberList<E>()));
  }

  template <KitEnum E>
  E Enum(const Json& obj, const std::string& path, std::string_view key, std::optional<E> def = std::nullopt) const {
    const Json* j = Field(obj, path, key, !def);
    return j ? Enum<E>(*j, Join(path, key)) : *def;
  }

  const Json& Array(const Json& obj, const std::string& path, std::string_view key) const {
    // Static, since a reference to it is returned: an absent list reads as an empty one, and the
    // callers' loops do nothing.
    static const Json kEmpty = Json::array();
    const Json* j = Field(obj, path, key, false);
    if (!j) return kEmpty;
    if (!j->is_array()) Fail(Join(path, key), "must be a list");
    return *j;
  }

  // Builds paths in the same form as LineRecorder::Path. If the two differed, Fail would not find
  // the field and would report the line of something around it.
  static std::string Join(const std::string& path, std::string_view key) {
    return path.empty() ? std::string(key) : fmt::format("{}.{}", path, key);
  }
  static std::string Element(const std::string& path, std::size_t i) { return fmt::format("{}[{}]", path, i); }

 private:
  std::string file;
  const std::unordered_map<std::string, int>& lines;
};

bool IsImage(const fs::path& p) {
  // The extension is compared as written, so "icon.PNG" does not count as an image.
  std::string ext = p.extension().string();
  return ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".gif" || ext == ".webp";
}
bool IsVideo(const fs::path& p) {
  std::string ext = p.extension().string();
  return ext == ".mp4" || ext == ".webm";
}

bool SafeFileName(std::string_view name) {
  // The slash and backslash are not among the characters allowed below, so a name cannot lead into
  // another folder, and the check of the first character rules out ".." as well as hidden files.
  if (name.empty() || name.size() > 100 || name.front() == '.') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
  });
}

// The project's number, name, brand, category, signature and switches, and
// its analytics secret.
void ReadOwnFields(const Reader& r, const Json& j, const std::string& path, Project& p) {
  // Read before everything else, because ReadPromotion compares the promoted numbers with it and
  // ReadCreative builds the file prefix from it.
  p.project = r.Int(j, path, "Project", std::nullopt);
  if (p.project <= 0) r.Fail(Reader::Join(path, "Project"), "must be a positive number");
  p.name = r.String(j, path, "Name", 100);
  if (ContainsErrorWord(p.name)) r.Fail(Reader::Join(path, "Name"), "holds an error word that the game would refuse");
  p.brand = r.Enum<Brands>(j, path, "Brand");
  p.category = r.Enum<ProjectCategory>(j, path, "Category");
  // The limit refuses a longer text before it is decoded; a shorter one or one with other
  // characters is left to FromHex, whose empty result is reported below.
  std::string hex = r.String(j, path, "SignatureSha256", 64);
  auto digest = FromHex(hex);
  if (!digest) r.Fail(Reader::Join(path, "SignatureSha256"), "must be the 64 hex digits of a SHA-256 digest");
  p.signatureSha256 = *digest;
  p.testAds = r.Bool(j, path, "TestAds", false);
  p.showAds = r.Bool(j, path, "ShowAds", true);
  p.showCrossPromo = r.Bool(j, path, "ShowCrossPromo", false);
  p.enableLog = r.Bool(j, path, "EnableLog", false);
  p.campaignType = r.Enum<CampaignType>(j, path, "CampaignType", CampaignType::LocalCampaign);
  p.campaignOverride = r.Enum<CampaignType>(j, path, "CampaignOverride", CampaignType::LocalCampaign);
  // An absent secret leaves the text empty, which ProjectToJson takes as having none to write.
  if (r.Field(j, path, "AnalyticsSecret", false)) {
    // Never quoted back in the message: it is a secret.
    p.analyticsSecret = r.String(j, path, "AnalyticsSecret", 200);
    if (p.analyticsSecret.size() < 16) r.Fail(Reader::Join(path, "AnalyticsSecret"), "must be 16 to 200 characters");
  }
}

void ReadStores(const Reader& r, const Json& j, const std::string& path, Project& p) {
  const std::string storesPath = Reader::Join(path, "Stores");
  const Json* stores = r.Field(j, path, "Stores", true);
  if (!stores->is_object() || stores->empty()) r.Fail(storesPath, "must name at least one store and its address");
  for (const auto& [name, url] : stores->items()) {
    std::string at = Reader::Join(storesPath, name);
    // The key is wrapped as a JSON text so that it passes through the same check, and gives the
    // same message, as an enum value.
    Platforms platform = r.Enum<Platforms>(Json(name), at);
    // The type is tested first, because get<std::string> throws the library's own exception on
    // anything but a text. A rfind from position 0 can match only at the start, so it tests the
    // prefix.
    if (!url.is_string() || url.get<std::string>().size() > 300 ||
        !(url.get<std::string>().rfind("https://", 0) == 0 || url.get<std::string>().rfind("http://", 0) == 0))
      r.Fail(at, "must be an http or https address of at most 300 characters");
    if (ContainsErrorWord(url.get<std::string>())) r.Fail(at, "holds an error word that the game would refuse");
    // Two entries cannot share a key here: the parse has already refused a name given twice.
    p.stores[platform] = url.get<std::string>();
  }
}

// After the stores: a table is only for a store the project is released on.
void ReadPlacements(const Reader& r, const Json& j, const std::string& path, Project& p) {
  const std::string placementsPath = Reader::Join(path, "Placements");
  const Json* placements = r.Field(j, path, "Placements", false);
  if (!placements) return;
  if (!placements->is_object()) r.Fail(placementsPath, "must map store names to placement lists");
  for (const auto& [name, table] : placements->items()) {
    std::string at = Reader::Join(placementsPath, name);
    Platforms platform = r.Enum<Platforms>(Json(name), at);
    // Compares with what ReadStores has filled in, which is why that call has to come first.
    if (!p.stores.count(platform)) r.Fail(at, "names a store that is not in Stores");
    if (!table.is_array() || table.empty()) r.Fail(at, "must be a list of at least one placement");
    auto& rows = p.placements[platform];
    for (std::size_t i = 0; i < table.size(); ++i) {
      std::string e = Reader::Element(at, i);
      r.Object(table[i], e, {"Placement", "PlacementType", "Use"});
      // The braces evaluate their parts from left to right, so the first bad field of a row is the
      // one reported. Use may be left out and is then 1.
      rows.push_back({r.Enum<PlacementNames>(table[i], e, "Placement"),
                      r.Enum<PlacementTypes>(table[i], e, "PlacementType"), r.Int(table[i], e, "Use", 1)});
    }
  }
}

void ReadBanners(const Reader& r, const Json& j, const std::string& path, Project& p) {
  const std::string bannersPath = Reader::Join(path, "Banners");
  const Json& banners = r.Array(j, path, "Banners");
  for (std::size_t i = 0; i < banners.size(); ++i) {
    std::string e = Reader::Element(bannersPath, i);
    r.Object(banners[i], e, {"Platform", "BannerSize", "BannerPosition"});
    // The size is given by name but kept as its number; ProjectToJson casts it back to the enum to
    // write the name again.
    BannerValues b{r.Enum<Platforms>(banners[i], e, "Platform"),
                   VeltoInteractive::EnumToInt(r.Enum<BannerSizes>(banners[i], e, "BannerSize")),
                   r.Int(banners[i], e, "BannerPosition", std::nullopt)};
    if (b.bannerPosition != 1 && b.bannerPosition != 2)
      r.Fail(Reader::Join(e, "BannerPosition"), "must be 1 (top) or 2 (bottom)");
    p.banners.push_back(b);
  }
}

void ReadIdentifiers(const Reader& r, const Json& j, const std::string& path, Project& p) {
  const std::string idsPath = Reader::Join(path, "Identifiers");
  const Json& ids = r.Array(j, path, "Identifiers");
  for (std::size_t i = 0; i < ids.size(); ++i) {
    std::string e = Reader::Element(idsPath, i);
    r.Object(ids[i], e, {"Platform", "Network", "AdKey"});
    Identifier id{r.Enum<Platforms>(ids[i], e, "Platform"), r.String(ids[i], e, "Network", 20),
                  r.String(ids[i], e, "AdKey", 200)};
    // The whole name must match, in the same letter case.
    if (std::find(std::begin(kNetworks), std::end(kNetworks), id.network) == std::end(kNetworks))
      r.Fail(Reader::Join(e, "Network"),
             "must be one of ISKey, AdmobAppId, FBAppId, GAGameKey, GASecretKey, FPGameId, FPAPIKey");
    if (ContainsIdentifierErrorWord(id.adKey))
      r.Fail(Reader::Join(e, "AdKey"), "holds an error word that the game would refuse");
    p.identifiers.push_back(std::move(id));
  }
}

// The cross-promotion choices: the projects promoted and the sentences shown.
void ReadPromotion(const Reader& r, const Json& j, const std::string& path, Project& p) {
  const std::string promotesPath = Reader::Join(path, "Promotes");
  const Json& promotes = r.Array(j, path, "Promotes");
  for (std::size_t i = 0; i < promotes.size(); ++i) {
    // Whether the number belongs to a project cannot be told yet, since it may name one further
    // down the list. Parse checks that after the last project.
    std::int32_t n = r.Int(promotes[i], Reader::Element(promotesPath, i));
    if (n == p.project) r.Fail(Reader::Element(promotesPath, i), "a project cannot promote itself");
    if (std::find(p.promotes.begin(), p.promotes.end(), n) != p.promotes.end())
      r.Fail(Reader::Element(promotesPath, i), "is listed twice");
    p.promotes.push_back(n);
  }

  const std::string textsPath = Reader::Join(path, "PromoTexts");
  const Json& texts = r.Array(j, path, "PromoTexts");
  for (std::size_t i = 0; i < texts.size(); ++i) {
    std::string e = Reader::Element(textsPath, i);
    // The order of the tests matters: get<std::string> is reached only for a text.
    if (!texts[i].is_string() || texts[i].get<std::string>().empty() || texts[i].get<std::string>().size() > 300)
      r.Fail(e, "must be a text of 1 to 300 characters");
    if (ContainsErrorWord(texts[i].get<std::string>())) r.Fail(e, "holds an error word that the game would refuse");
    p.promoTexts.push_back(texts[i].get<std::string>());
  }
}

// One creative at `e`: a format the game downloads, a file of the project's
// own folder, and a file kind that suits the format.
Creative ReadCreative(const Reader& r, const Json& j, const std::string& e, std::int32_t project) {
  r.Object(j, e, {"AdType", "FileLink"});
  Creative c{r.Enum<AdTypes>(j, e, "AdType"), r.String(j, e, "FileLink", 120)};
  std::string linkPath = Reader::Join(e, "FileLink");
  // The enum has more formats than these four, so a name that passes Enum can still be refused
  // here.
  if (c.adType != AdTypes::ICON && c.adType != AdTypes::INTERSTITIAL && c.adType != AdTypes::VIDEO &&
      c.adType != AdTypes::INTERSTITIALVIDEO)
    r.Fail(Reader::Join(e, "AdType"), "must be ICON, INTERSTITIAL, VIDEO or INTERSTITIALVIDEO");
  // For project 12 the prefix is "12/": "12/icon.png" leaves "icon.png" to be checked, while
  // "112/icon.png" does not start with it and is refused. The substr is reached only after the
  // prefix has matched, so it cannot start past the end of the link.
  std::string prefix = std::to_string(project) + "/";
  if (c.fileLink.rfind(prefix, 0) != 0 || !SafeFileName(std::string_view(c.fileLink).substr(prefix.size())))
    r.Fail(linkPath,
           fmt::format("must be \"{}<file name>\" with a file name of letters, digits, '.', '_' and '-'", prefix));
  // The file kind has to follow the format: a .png listed as VIDEO is refused, and so is a .mp4
  // listed as ICON.
  bool video = c.adType == AdTypes::VIDEO || c.adType == AdTypes::INTERSTITIALVIDEO;
  if (video ? !IsVideo(c.fileLink) : !IsImage(c.fileLink))
    r.Fail(linkPath, video ? "must be a .mp4 or .webm video" : "must be a .png, .jpg, .jpeg, .gif or .webp image");
  if (ContainsErrorWord(c.fileLink)) r.Fail(linkPath, "holds an error word that the game would refuse");
  return c;
}

// The fields are read, and so reported, in the order of the file form.
Project ReadProject(const Reader& r, const Json& j, const std::string& path) {
  r.Object(j, path,
           {"Project", "Name", "Brand", "Category", "SignatureSha256", "TestAds", "ShowAds", "ShowCrossPromo",
            "EnableLog", "CampaignType", "CampaignOverride", "Stores", "Placements", "Banners", "Identifiers",
            "Promotes", "PromoTexts", "Creatives", "AnalyticsSecret"});
  Project p;
  // The order of these calls is more than the order of messages: the later readers use the project
  // number and the stores set by the earlier ones.
  ReadOwnFields(r, j, path, p);
  ReadStores(r, j, path, p);
  ReadPlacements(r, j, path, p);
  ReadBanners(r, j, path, p);
  ReadIdentifiers(r, j, path, p);
  ReadPromotion(r, j, path, p);
  const std::string creativesPath = Reader::Join(path, "Creatives");
  const Json& creatives = r.Array(j, path, "Creatives");
  for (std::size_t i = 0; i < creatives.size(); ++i)
    p.creatives.push_back(ReadCreative(r, creatives[i], Reader::Element(creativesPath, i), p.project));
  return p;
}

}  // namespace

std::uintmax_t MaxCreativeBytes(AdTypes adType) {
  // The caps are 64 MiB (67108864 bytes) for the video formats listed and 8 MiB (8388608 bytes)
  // for the rest. A new video format that is not added to the cases gets the small cap.
  switch (adType) {
    case AdTypes::VIDEO:
    case AdTypes::INTERSTITIALVIDEO:
    case AdTypes::NATIVEVIDEO:
    case AdTypes::REWARDED:
      return std::uintmax_t{64} << 20;
    default:
      return std::uintmax_t{8} << 20;
  }
}

namespace {
// The folder a catalogue's creative files are read from: its "Files", relative
// to the catalogue's own folder.
fs::path FilesFolder(const fs::path& catalogueFolder, const std::string& files) {
  // An absolute "Files" replaces the catalogue's folder, as the path operator does, and an absent
  // one leaves that folder itself. ".." steps are resolved in the text alone, without looking at
  // the disk.
  return fs::absolute(catalogueFolder / files).lexically_normal();
}

// The catalogue and its "Files" folder (relative to the file; "" when absent).
// With `catalogueFolder`, every creative file must be in the files folder and
// within the game's cap for its format.
std::pair<Catalogue, std::string> Parse(const std::string& text, const std::string& name,
                                        const fs::path* catalogueFolder = nullptr) {
  Json root;
  LineCounter counter;
  std::unordered_map<std::string, int> lines;
  LineRecorder recorder(root, counter, lines);
  try {
    Json::sax_parse(CountingIterator(text.data(), &counter), CountingIterator(text.data() + text.size(), &counter),
                    &recorder);
  } catch (const Json::parse_error& e) {
    std::size_t offset = std::min<std::size_t>(e.byte == 0 ? 0 : e.byte - 1, text.size());
    auto line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n');
    std::string message = e.what();
    // "[json.exception.parse_error.101] parse error at line 3, column 5: ..." -> the part after the position.
    if (auto colon = message.find(": "); colon != std::string::npos) message = message.substr(colon + 2);
    throw CatalogueError(fmt::format("{}:{}: not valid JSON: {}", name, line, message));
  } catch (const Json::out_of_range& e) {
    // A number beyond every JSON number type ("1e400"): "[json.exception.out_of_range.406] number overflow ...".
    std::string message = e.what();
    if (auto bracket = message.find("] "); bracket != std::string::npos) message = message.substr(bracket + 2);
    // This exception carries no byte position, so the line comes from the counter, which stands at
    // the number just read.
    throw CatalogueError(fmt::format("{}:{}: not valid JSON: {}", name, counter.tokenLine, message));
  }
  // Has to be looked at before the document is read, because the parse stopped at the repeated key
  // and the rest is not in it.
  if (recorder.duplicate)
    throw CatalogueError(fmt::format("{}:{}: {}: is given twice in its object", name, recorder.duplicate->second,
                                     recorder.duplicate->first));

  Reader r(name, lines);
  r.Object(root, "", {"Files", "Projects"});
  std::string files;
  if (const Json* j = r.Field(root, "", "Files", false)) {
    if (!j->is_string()) r.Fail("Files", "must be a folder name");
    files = j->get<std::string>();
  }
  Catalogue catalogue;
  const Json* projects = r.Field(root, "", "Projects", true);
  if (!projects->is_array()) r.Fail("Projects", "must be a list");
  std::set<std::int32_t> numbers;
  // The pair is what must be unique: one file may serve as both ICON and INTERSTITIAL, but not
  // twice as ICON.
  std::set<std::pair<AdTypes, std::string>> links;
  for (std::size_t i = 0; i < projects->size(); ++i) {
    std::string path = Reader::Element("Projects", i);
    Project p = ReadProject(r, (*projects)[i], path);
    if (!numbers.insert(p.project).second) r.Fail(Reader::Join(path, "Project"), "is used by an earlier project");
    for (std::size_t c = 0; c < p.creatives.size(); ++c)
      if (!links.insert({p.creatives[c].adType, p.creatives[c].fileLink}).second)
        r.Fail(Reader::Join(Reader::Element(Reader::Join(path, "Creatives"), c), "FileLink"),
               "is listed twice for the same AdType");
    catalogue.projects.push_back(std::move(p));
  }
  // A second pass, so that a project can promote one listed after it.
  for (std::size_t i = 0; i < catalogue.projects.size(); ++i) {
    const auto& promotes = catalogue.projects[i].promotes;
    for (std::size_t k = 0; k < promotes.size(); ++k)
      if (!numbers.count(promotes[k]))
        r.Fail(Reader::Element(Reader::Join(Reader::Element("Projects", i), "Promotes"), k),
               "names a project that is not in the catalogue");
  }
  // Without a folder the disk is not touched, and the catalogue is checked by its text alone.
  if (catalogueFolder) {
    const fs::path folder = FilesFolder(*catalogueFolder, files);
    for (std::size_t i = 0; i < catalogue.projects.size(); ++i)
      for (std::size_t c = 0; c < catalogue.projects[i].creatives.size(); ++c) {
        const Creative& creative = catalogue.projects[i].creatives[c];
        const std::string field =
            Reader::Join(Reader::Element(Reader::Join(Reader::Element("Projects", i), "Creatives"), c), "FileLink");
        std::error_code ec;
        // With an error code the call returns false instead of throwing, so a missing file, a
        // folder of that name and an unreadable path all end in the message below.
        if (!fs::is_regular_file(folder / creative.fileLink, ec))
          r.Fail(field, fmt::format("{} is not in {}", creative.fileLink, folder.string()));
        // On an error file_size returns the largest value of its type, which is above either cap,
        // so a file that disappears after the check above is refused as well.
        const std::uintmax_t size = fs::file_size(folder / creative.fileLink, ec),
                             cap = MaxCreativeBytes(creative.adType);
        if (size > cap)
          r.Fail(field, fmt::format("{} is {} bytes, more than the {} ({} MiB) the game takes for {}",
                                    creative.fileLink, size, cap, cap >> 20, EnumName(creative.adType)));
      }
  }
  return {std::move(catalogue), std::move(files)};
}
}  // namespace

// Leaves out the folder, so neither the presence nor the size of the creative files is checked.
Catalogue ParseCatalogue(const std::string& text, const std::string& name) { return Parse(text, name).first; }

CatalogueFile ReadCatalogueFile(const fs::path& file) {
  // Binary mode keeps the bytes as they are in the file, so the positions in parse errors fit the
  // text.
  std::ifstream in(file, std::ios::binary);
  if (!in) throw CatalogueError(fmt::format("{}: cannot be read", file.string()));
  // The extra parentheses keep this from being read as the declaration of a function.
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const fs::path folder = file.parent_path();
  auto [catalogue, files] = Parse(text, file.string(), &folder);
  // The same call that Parse made for its checks, so the folder returned is the one in which the
  // creative files were found.
  return {std::move(catalogue), FilesFolder(folder, files)};
}

namespace {
// A project in the file form, its fields in the order they are read.
Json ProjectToJson(const Project& p, bool withSecrets) {
  // The JSON type is the ordered one, so the fields come out in the order they are set here.
  // Fields with a default are written too, whatever their value. A field added to the readers has
  // to be added here, or it is lost when a catalogue is written and read again.
  Json j;
  j["Project"] = p.project;
  j["Name"] = p.name;
  j["Brand"] = EnumName(p.brand);
  j["Category"] = EnumName(p.category);
  j["SignatureSha256"] = ToHex(p.signatureSha256);
  j["TestAds"] = p.testAds;
  j["ShowAds"] = p.showAds;
  j["ShowCrossPromo"] = p.showCrossPromo;
  j["EnableLog"] = p.enableLog;
  j["CampaignType"] = EnumName(p.campaignType);
  j["CampaignOverride"] = EnumName(p.campaignOverride);
  Json stores = Json::object();
  for (const auto& [platform, url] : p.stores) stores[EnumName(platform)] = url;
  j["Stores"] = stores;
  Json placements = Json::object();
  for (const auto& [platform, table] : p.placements) {
    Json rows = Json::array();
    // A braced list of pairs that each start with a text becomes a JSON object, so every row is
    // written as an object with named fields.
    for (const Placement& row : table)
      rows.push_back(
          {{"Placement", EnumName(row.placement)}, {"PlacementType", EnumName(row.placementType)}, {"Use", row.use}});
    placements[EnumName(platform)] = rows;
  }
  j["Placements"] = placements;
  Json banners = Json::array();
  for (const BannerValues& b : p.banners)
    banners.push_back({{"Platform", EnumName(b.platform)},
                       {"BannerSize", EnumName(static_cast<BannerSizes>(b.bannerSize))},
                       {"BannerPosition", b.bannerPosition}});
  j["Banners"] = banners;
  Json ids = Json::array();
  for (const Identifier& id : p.identifiers)
    ids.push_back({{"Platform", EnumName(id.platform)}, {"Network", id.network}, {"AdKey", id.adKey}});
  j["Identifiers"] = ids;
  j["Promotes"] = p.promotes;
  j["PromoTexts"] = p.promoTexts;
  Json creatives = Json::array();
  for (const Creative& c : p.creatives) creatives.push_back({{"AdType", EnumName(c.adType)}, {"FileLink", c.fileLink}});
  j["Creatives"] = creatives;
  // Left out when empty, because ReadOwnFields refuses an empty secret but accepts an absent one.
  if (withSecrets && !p.analyticsSecret.empty()) j["AnalyticsSecret"] = p.analyticsSecret;
  return j;
}
}  // namespace

std::string CatalogueToJson(const Catalogue& catalogue, const fs::path& filesFolder, bool withSecrets) {
  Json projects = Json::array();
  for (const Project& p : catalogue.projects) projects.push_back(ProjectToJson(p, withSecrets));
  Json root;
  // Without this field a reader takes the creative files from the folder that the written
  // catalogue lies in.
  if (!filesFolder.empty()) root["Files"] = filesFolder.string();
  root["Projects"] = std::move(projects);
  return root.dump(4) + "\n";
}

void CopyCreativeFiles(const Catalogue& catalogue, const fs::path& from, const fs::path& to) {
  std::error_code ec;
  for (const Project& p : catalogue.projects)
    for (const Creative& c : p.creatives) {
      fs::path source = from / c.fileLink, target = to / c.fileLink;
      // Links have the form "12/icon.png", so this makes the project's folder under the target. A
      // folder that already exists is not an error.
      fs::create_directories(target.parent_path(), ec);
      if (ec) throw CatalogueError(fmt::format("cannot create {}: {}", target.parent_path().string(), ec.message()));
      // Source and target can be the same file, when both folders are one, and there is then
      // nothing to copy. The exists test comes first because equivalent reports an error for a
      // missing file.
      if (fs::exists(target) && fs::equivalent(source, target)) continue;
      // A file being served is never rewritten in place: the new one takes
      // its name at once, and replies in progress finish with the old one.
      fs::path temporary = target;
      // The temporary file lies beside its target, so the rename stays within one folder and does
      // not have to move data between file systems.
      temporary += ".importing";
      fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, ec);
      // Shares the error code with the copy, so the test below covers a failure of either step.
      if (!ec) fs::rename(temporary, target, ec);
      if (ec) {
        // A separate code, so that a failed removal does not overwrite the error about to be
        // reported. Files copied before the failure stay in the target folder.
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw CatalogueError(fmt::format("cannot copy {} to {}: {}", source.string(), target.string(), ec.message()));
      }
    }
}

}  // namespace kitserver
