// The stand-in's renders of a display (.trace, .svg) and its JSON world dump.
#include <gmock/gmock.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/gdi.h"
#include "host/orbiter_sdk.h"
#include "simhost/escape.h"
#include "simhost/render.h"
#include "tests/support/test_world.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A mode whose redraw runs whatever the test hands it.
std::function<void(HDC, const MFD &)> gDraw;

class Sketch : public MFD {
 public:
  using MFD::MFD;
  void Update(HDC hdc) override {
    // Calling an empty std::function throws, so a redraw while no drawing is set does nothing.
    if (gDraw) gDraw(hdc, *this);
  }
};

// The mode's message procedure. On opening, the low 16 bits of wparam hold the display's width and
// the next 16 its height, while lparam carries the vessel; the new object goes back as an integer.
OAPI_MSGTYPE SketchProc(UINT msg, UINT, WPARAM wparam, LPARAM lparam) {
  // Other messages are answered with 0, and their parameters must not be read as a size and a
  // vessel.
  if (msg != OAPI_MSG_MFD_OPENED) return 0;
  return reinterpret_cast<OAPI_MSGTYPE>(new Sketch(static_cast<DWORD>(wparam & 0xFFFF),
                                                   static_cast<DWORD>((wparam >> 16) & 0xFFFF),
                                                   reinterpret_cast<VESSEL *>(lparam)));
}

// The length is passed explicitly, so a text with a zero byte inside reaches the display whole.
// The control character test depends on this.
void Text(HDC hdc, int x, int y, const std::string &text) {
  TextOutA(hdc, x, y, text.data(), static_cast<int>(text.size()));
}

// A race page at its 256 x 256 positions with a map-like overlay: the realistic picture.
void DrawInstrument(HDC hdc, const MFD &) {
  // The rows, texts and colours are three parallel arrays of 17 entries read with one index; a
  // line added to one needs its partner in the other two.
  const int ys[] = {12, 24, 43, 55, 67, 91, 103, 115, 127, 151, 163, 175, 187, 199, 211, 223, 235};
  const char *lines[] = {"status           :  Racing",
                         "Elapsed Time     :  123.45s",
                         "Checkpoint 3 <North & \"Gate\">",
                         "Radius           :  500.00m",
                         "Altitude         :  1.50km",
                         "Alt. Threshold   :  200.00m",
                         "Max Pass Vel.    :  150.00m/s",
                         "Distance         :  12.34km",
                         "Bearing          :  -12.00 (348.00)",
                         "habana.chkpt",
                         "Checkpoint Count :  7",
                         "Total Distance   :  98.76 km",
                         "MERX_Start -82.40000 23.00000",
                         "Radius           :  300.00m",
                         "Altitude         :  0.00km",
                         "Heading   : 90.00 \xB0",
                         "Distance         :  1.23km"};
  // A COLORREF holds red in its lowest byte, so 0x0000FF is red. It colours the altitude and speed
  // limit lines, which the SVG test looks for as #ff0000.
  const COLORREF colors[] = {0x00FF00, 0x00FF00, 0xFFFFFF, 0x00FF00, 0x0000FF, 0x00FF00, 0x0000FF, 0x00FF00, 0xFFFFFF,
                             0xFFFFFF, 0x00FF00, 0x00FF00, 0x00FF00, 0x00FF00, 0x00FF00, 0x00FF00, 0x00FF00};
  // With red in the low byte, 0xFF0000 is blue and 0xE0FFFF a light yellow, written #0000ff and
  // #ffffe0 in the SVG.
  HPEN frame = CreatePen(PS_DASH, 1, 0xFFFFFF), leg = CreatePen(PS_DASH, 1, 0xB4B4B4);
  HPEN blue = CreatePen(PS_SOLID, 1, 0xFF0000), yellow = CreatePen(PS_SOLID, 1, 0xE0FFFF);
  HGDIOBJ old = SelectObject(hdc, frame);
  RoundRect(hdc, 0, 0, 255, 255, 15, 15);  // first: its black fill covers what lies below
  for (int i = 0; i < 17; ++i) {
    SetTextColor(hdc, colors[i]);
    Text(hdc, 7, ys[i], lines[i]);
  }
  const int pts[][2] = {{60, 200}, {110, 150}, {180, 170}, {200, 90}, {130, 40}};
  // The pen starts on the first point, so the first LineTo below has no length, and each later one
  // joins a point to the one before.
  MoveToEx(hdc, pts[0][0], pts[0][1], nullptr);
  for (const auto &p : pts) {
    SelectObject(hdc, blue);
    // Ellipse doesn't move the current position, so the legs still run from point to point
    // although a circle is drawn between them.
    Ellipse(hdc, p[0] - 5, p[1] - 5, p[0] + 5, p[1] + 5);
    SelectObject(hdc, leg);
    LineTo(hdc, p[0], p[1]);
  }
  SelectObject(hdc, yellow);
  MoveToEx(hdc, 128, 128, nullptr);
  // From the centre a shaft goes 20 pixels up, then the head runs to the left corner, across to
  // the right one and back to the tip. The short bar that follows crosses the shaft's foot.
  LineTo(hdc, 128, 108);
  LineTo(hdc, 125, 111);
  LineTo(hdc, 131, 111);
  LineTo(hdc, 128, 108);
  MoveToEx(hdc, 123, 128, nullptr);
  LineTo(hdc, 133, 128);
  // The display's own pen goes back first, because a pen must not be deleted while it is selected.
  SelectObject(hdc, old);
  for (HPEN p : {frame, leg, blue, yellow}) DeleteObject(p);
}

// A small JSON reader: proves the dump is valid JSON and lets tests look inside.
struct Json {
  // The kind tells which of the members below holds the value; the others keep their defaults. A
  // fresh Json is Null.
  enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
  bool b = false;
  double number = 0.0;
  std::string text;
  std::vector<Json> items;
  std::map<std::string, Json> fields;
  // at() throws for a missing key instead of adding an empty entry, so a field absent from the
  // dump fails the test rather than reading as null.
  const Json &operator[](const std::string &key) const { return fields.at(key); }
  const Json &operator[](std::size_t i) const { return items.at(i); }
};

// A recursive descent reader with one shared cursor, i_. Each method moves it past what it accepts
// and returns false at the first error without going back, so a failed read leaves a half-filled
// result that must not be used.
class JsonReader {
 public:
  explicit JsonReader(const std::string &s) : s_(s) {}
  bool Read(Json &out) {
    if (!Value(out)) return false;
    Blanks();
    // The whole text has to be used up: anything but blanks after the first value makes the dump
    // invalid.
    return i_ == s_.size();
  }

 private:
  // strchr also finds the terminator of its list, so without the test of s_[i_] a zero byte would
  // pass as a blank.
  void Blanks() {
    while (i_ < s_.size() && s_[i_] && std::strchr(" \t\r\n", s_[i_])) ++i_;
  }
  // Leading blanks are skipped whether or not the character matches, but a character that differs
  // stays in place for the next attempt.
  bool Eat(char c) {
    Blanks();
    if (i_ < s_.size() && s_[i_] == c) return ++i_, true;
    return false;
  }
  bool Word(const char *w, Json &out, Json::Kind kind, bool b) {
    const std::size_t n = std::strlen(w);
    // compare stops at the end of the text, so a word that is cut short there compares as unequal.
    // Letters after the word are left for the caller, which finds no comma, bracket or end and
    // fails.
    if (s_.compare(i_, n, w) != 0) return false;
    i_ += n;
    out.kind = kind;
    out.b = b;
    return true;
  }
  bool Str(std::string &out) {
    if (!Eat('"')) return false;
    while (i_ < s_.size() && s_[i_] != '"') {
      const unsigned char c = static_cast<unsigned char>(s_[i_++]);
      // JSON allows control characters in a string only as escapes, so a raw one means that the
      // dump forgot to escape it.
      if (c < 0x20) return false;
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      if (i_ >= s_.size()) return false;
      const char e = s_[i_++];
      if (e == 'u') {
        if (i_ + 4 > s_.size()) return false;
        // stoul throws when the text does not start with a number, which also fails the test.
        const unsigned long cp = std::stoul(s_.substr(i_, 4), nullptr, 16);
        i_ += 4;
        if (cp < 0x80) {
          out += static_cast<char>(cp);
        } else {  // the dump only escapes code points below U+0800
          // Two bytes of UTF-8: for 00B0 the upper bits give 0xC0 | 2 = 0xC2 and the lower six
          // give 0x80 | 0x30 = 0xB0.
          out += static_cast<char>(0xC0 | (cp >> 6));
          out += static_cast<char>(0x80 | (cp & 0x3F));
        }
      } else {
        // Both strings are read by position: n stands at index 5 of the first, and index 5 of the
        // second is the line feed.
        const char *from = "\"\\/bfnrt", *to = "\"\\/\b\f\n\r\t";
        const char *p = std::strchr(from, e);
        // A zero byte after the backslash would match the terminator of the list, so it is refused
        // separately.
        if (!p || !e) return false;
        out += to[p - from];
      }
    }
    // The loop ends at a quote or at the end of the text; in the second case there is nothing to
    // eat and the string counts as unterminated.
    return Eat('"');
  }
  // The first character alone decides the kind of value. Whatever matches none of the branches is
  // tried as a number, where text such as "inf" fails for want of a digit.
  bool Value(Json &out) {
    Blanks();
    if (i_ >= s_.size()) return false;
    const char c = s_[i_];
    if (c == 'n') return Word("null", out, Json::Null, false);
    if (c == 't') return Word("true", out, Json::Bool, true);
    if (c == 'f') return Word("false", out, Json::Bool, false);
    if (c == '"') return out.kind = Json::String, Str(out.text);
    if (c == '[') {
      ++i_;
      out.kind = Json::Array;
      if (Eat(']')) return true;
      // After a comma another value is required, so "[1,]" fails: the bracket is neither a known
      // start nor a digit.
      do {
        // The element is added first and filled in place. Nested values grow only their own lists,
        // so the reference stays valid during the call.
        out.items.emplace_back();
        if (!Value(out.items.back())) return false;
      } while (Eat(','));
      return Eat(']');
    }
    if (c == '{') {
      ++i_;
      out.kind = Json::Object;
      if (Eat('}')) return true;
      do {
        std::string key;
        // The order of the tests matters: the key must be complete before it is used to create the
        // field that receives the value.
        if (!Str(key) || !Eat(':') || !Value(out.fields[key])) return false;
      } while (Eat(','));
      return Eat('}');
    }
    // JSON numbers: no leading '+', no bare '.', no hex, no inf or nan.
    const std::size_t start = i_;
    if (s_[i_] == '-') ++i_;
    if (i_ >= s_.size() || !std::isdigit(static_cast<unsigned char>(s_[i_]))) return false;
    while (i_ < s_.size() && s_[i_] && std::strchr("0123456789.eE+-", s_[i_])) ++i_;
    char *end = nullptr;
    // strtod reads a copy that holds just this run of characters and must use all of it; "1-2"
    // stops after the 1 and is refused.
    const std::string num = s_.substr(start, i_ - start);
    out.kind = Json::Number;
    out.number = std::strtod(num.c_str(), &end);
    return end == num.c_str() + num.size();
  }

  // Only a reference is kept, so the text must outlive the reader. A named string does; a
  // temporary would be gone once the statement that made the reader had ended.
  const std::string &s_;
  std::size_t i_ = 0;
};

class RenderTest : public vtest::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    // The spec's name field is a plain char pointer, hence the cast; the literal itself must not
    // be written to.
    MFDMODESPEC spec{const_cast<char *>("Sketch"), 0x1F, SketchProc};
    sim().displays.RegisterMode(spec);
    racer_ = Landed("GL-01", -82.4, 23.0);
  }
  void TearDown() override {
    WorldTest::TearDown();
    // gDraw is global and outlives the fixture. Clearing it keeps one test's drawing, and whatever
    // that captured, from running in the next.
    gDraw = nullptr;
  }
  // Opens the sketch on the racer's left display and redraws it with `draw`.
  const simhost::Display &Draw(std::function<void(HDC, const MFD &)> draw) {
    // The drawing is set before the display is opened, so a redraw from that moment on already
    // uses it.
    gDraw = std::move(draw);
    EXPECT_TRUE(sim().displays.OpenDisplay(racer_, MFD_LEFT, "Sketch"));
    simhost::Display *d = sim().displays.GetDisplay(racer_, MFD_LEFT);
    sim().displays.Redraw(*d);
    // The display belongs to the simulator, so the reference is good only while the world keeps
    // that display.
    return *d;
  }

  OBJHANDLE racer_ = nullptr;
};

TEST(Cp1252, DecodesTheWholeCodePage) {
  // Most bytes keep their number as the code point, as 0xB0 does, but 0x80 to 0x9F have their own
  // table, where 0x80 is the euro sign. The five bytes undefined there come out as control
  // characters of the same number. The last case needs an explicit length to keep its zero byte.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"Heading   : 90.00 \xB0", "Heading   : 90.00 \u00B0"},
      {"\x80\x8A\x9F", "\u20AC\u0160\u0178"},
      {"\x91quoted\x94 \x85 \x96", "\u2018quoted\u201D \u2026 \u2013"},
      {"\xA0\xE9\xFF", "\u00A0\u00E9\u00FF"},
      {"\x81\x8D\x8F\x90\x9D", "\u0081\u008D\u008F\u0090\u009D"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case &c : cases) EXPECT_EQ(simhost::Cp1252ToUtf8(c.in), c.out);

  // Every byte is one character of its own: no two bytes read alike.
  std::set<std::string> seen;
  for (int b = 0; b < 256; ++b) seen.insert(simhost::Cp1252ToUtf8(std::string(1, static_cast<char>(b))));
  // A set drops repeats, so 256 entries prove that no two bytes decode to the same text.
  EXPECT_EQ(seen.size(), 256u);
}

TEST_F(RenderTest, TraceHasOneLinePerDrawingCallInOrder) {
  const simhost::Display &d = Draw([](HDC hdc, const MFD &mfd) {
    mfd.Title(hdc, "Contestants Information Page");
    SetTextColor(hdc, 0xFFFFFF);
    Text(hdc, 7, 24, "Target    : GL-02");
    SetTextColor(hdc, 0x00FF00);
    Text(hdc, 7, 36, "Heading   : 90.00 \xB0");
    // The value reads blue, green, red, so the trace prints it as #ff8000. It stays in force for
    // the later text too, since colour changes have no line of their own but show in the texts
    // that follow.
    SetTextColor(hdc, 0x0080FF);
    Text(hdc, 0, 0, "say \"hi\" to C:\\tracks\tnow\x01");
    Text(hdc, 3, 4, "");
    HPEN dash = CreatePen(PS_DASH, 1, 0xB4B4B4), red = CreatePen(PS_SOLID, 1, 0x0000FF);
    HGDIOBJ old = SelectObject(hdc, dash);
    RoundRect(hdc, 0, 0, 255, 255, 15, 15);
    // Moving draws nothing and leaves no line in the trace; it only sets where the next LINE
    // starts.
    MoveToEx(hdc, 10, 20, nullptr);
    LineTo(hdc, 30, 40);
    SelectObject(hdc, red);
    Ellipse(hdc, 123, 98, 133, 108);
    // The line starts at 30 40, where the last one ended, because the ellipse between them left
    // the position alone. The end lies outside the display and is recorded as given, not clipped.
    LineTo(hdc, -5, 300);
    SelectObject(hdc, old);
    LineTo(hdc, 1, 2);  // the display's own pen again
    // The trace is made after these pens are gone and still names their colours and styles, so the
    // record must hold the values rather than the handles.
    DeleteObject(dash);
    DeleteObject(red);
  });
  EXPECT_EQ(simhost::TraceText(d),
            "TITLE \"Contestants Information Page\"\n"
            "TEXT 7 24 #ffffff \"Target    : GL-02\"\n"
            "TEXT 7 36 #00ff00 \"Heading   : 90.00 \u00B0\"\n"
            "TEXT 0 0 #ff8000 \"say \\\"hi\\\" to C:\\\\tracks\\tnow\\u0001\"\n"
            "TEXT 3 4 #ff8000 \"\"\n"
            "ROUNDRECT 0 0 255 255 15 15 #b4b4b4 dash\n"
            "LINE 10 20 30 40 #b4b4b4 dash\n"
            "ELLIPSE 123 98 133 108 #ff0000 solid\n"
            "LINE 30 40 -5 300 #ff0000 solid\n"
            "LINE -5 300 1 2 #00ff00 solid\n");
}

TEST_F(RenderTest, SvgIsWellFormedAndShowsTheSamePicture) {
  const simhost::Display &d = Draw(DrawInstrument);
  const std::string svg = simhost::SvgText(d);

  EXPECT_THAT(svg, HasSubstr("width=\"256\" height=\"256\" viewBox=\"0 0 256 256\""));
  EXPECT_THAT(svg, HasSubstr("<rect width=\"256\" height=\"256\" fill=\"#000000\"/>"));
  // Text stands by its top-left corner and keeps its padding blanks (browsers collapsed them while
  // only the root element asked to preserve them).
  EXPECT_THAT(svg, HasSubstr("<text xml:space=\"preserve\" x=\"7\" y=\"21.333\" fill=\"#00ff00\""));
  EXPECT_THAT(svg, HasSubstr(">Heading   : 90.00 \u00B0</text>"));
  EXPECT_THAT(svg, HasSubstr(">Checkpoint 3 &lt;North &amp; &quot;Gate&quot;&gt;</text>"));
  EXPECT_THAT(svg, HasSubstr("fill=\"#ff0000\""));  // the red warning lines
  // Dashed pens are broken lines, solid ones are not; shapes are filled with the black brush.
  EXPECT_THAT(svg, HasSubstr("<rect x=\"0.5\" y=\"0.5\" width=\"254\" height=\"254\" rx=\"7.5\" ry=\"7.5\" "
                             "fill=\"#000000\" stroke=\"#ffffff\" stroke-dasharray="));
  // The box from 55 to 65 has its centre at 60. GDI leaves out the right and bottom edge, so it
  // spans ten pixels less one, and the radius is 4.5.
  EXPECT_THAT(svg, HasSubstr("<ellipse cx=\"60\" cy=\"200\" rx=\"4.5\" ry=\"4.5\" fill=\"#000000\" "
                             "stroke=\"#0000ff\"/>"));
  // Line ends move by half a pixel to the pixel's centre, so 60 200 becomes 60.5 200.5.
  EXPECT_THAT(svg, HasSubstr("<line x1=\"60.5\" y1=\"200.5\" x2=\"110.5\" y2=\"150.5\" stroke=\"#b4b4b4\" "
                             "stroke-dasharray="));
  // The tag closes right after the stroke colour, which shows that a solid pen has no dash
  // attribute.
  EXPECT_THAT(svg, HasSubstr("<line x1=\"128.5\" y1=\"128.5\" x2=\"128.5\" y2=\"108.5\" stroke=\"#ffffe0\"/>"));

  // A skip leaves the test at once, so the checks above run everywhere, and those below only where
  // the tool is found.
  if (std::system("command -v xmllint >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint is not installed";
  vtest::ScratchDir dir;
  const simhost::Result<> race = simhost::WriteSvg(d, "race.svg");
  ASSERT_TRUE(race) << race.problem().Text();
  // With --noout the tool only parses the file, and its exit code is 0 when the XML is well
  // formed.
  EXPECT_EQ(std::system("xmllint --noout race.svg"), 0);

  // Control characters cannot stand in XML; the picture shows a replacement mark instead.
  const simhost::Display &odd = Draw([](HDC hdc, const MFD &mfd) {
    mfd.Title(hdc, "T\x01\x7F\x81<&>");
    // An array rather than a pointer, so that sizeof counts past the zero byte in the middle; the
    // 1 taken off is the final terminator.
    const char raw[] = "nul\0 bell\a tab\t\x9D";
    Text(hdc, 7, 12, std::string(raw, sizeof raw - 1));
  });
  const simhost::Result<> oddWritten = simhost::WriteSvg(odd, "odd.svg");
  ASSERT_TRUE(oddWritten) << oddWritten.problem().Text();
  EXPECT_EQ(std::system("xmllint --noout odd.svg"), 0);
  // The three marks stand for 0x01, 0x7F and 0x81, one for each byte, while the markup characters
  // after them are escaped as usual.
  EXPECT_THAT(vtest::ReadFile("odd.svg"), HasSubstr(">T\uFFFD\uFFFD\uFFFD&lt;&amp;&gt;</text>"));
}

TEST_F(RenderTest, WorldDumpIsValidJsonWithEveryVessel) {
  // The beacon specs keep pointers to these vectors, so they have to be alive when the dump reads
  // them.
  VECTOR3 pos[2] = {{0, 12.5, 0}, {1, 2, 3}}, col = {1, 0.5, 0};
  BEACONLIGHTSPEC star{BEACONSHAPE_STAR, &pos[0], &col, 2.5, 0.4, 1.0, 0.1, 0.3, true};
  // This one has no colour, which the dump must show as null instead of following the pointer.
  BEACONLIGHTSPEC dull{BEACONSHAPE_DIFFUSE, &pos[1], nullptr, 1.0, 0.0, 0.0, 0.0, 0.0, false};
  simhost::Vessel *racer = sim().world.Find(racer_);
  racer->className = "MERX_Start";
  // The name and this flag are separate: the dump writes a class of null for a vessel that has
  // none.
  racer->hasClassName = true;
  racer->beacons = {&star, &dull};
  racer->touchdown = {VECTOR3{0, -1, 1}, VECTOR3{-1, -1, -1}, VECTOR3{1, -1, -1}};
  racer->size = 12.5;
  racer->emptyMass = 2000;
  // As UTF-8 these two bytes would be one letter, but in the code page they are two characters,
  // and the dump must contain both, 00C3 and 00B0.
  racer->name = "\xC3\xB0\"q\\";  // Windows-1252 bytes, as the modules name vessels
  OBJHANDLE other = Flying("X-1", 10.0, -45.0, 1500.0, 120.0, 270.0, "Moon");
  // JSON has no way to write NaN or infinity, so both values have to come out as null.
  sim().world.Find(other)->alt = std::numeric_limits<double>::quiet_NaN();
  sim().world.Find(other)->mass = std::numeric_limits<double>::infinity();
  Landed("Plain", 0.0, 0.0);  // no class name
  sim().StepFrames(5);

  const std::string text = simhost::WorldJson(sim());
  Json world;
  ASSERT_TRUE(JsonReader(text).Read(world)) << text;
  EXPECT_DOUBLE_EQ(world["time"].number, 0.1);
  const Json &vessels = world["vessels"];
  // SetUp made the racer, so it is the first of the three, followed by the others in the order of
  // their creation.
  ASSERT_EQ(vessels.items.size(), 3u);

  const Json &r = vessels[0];
  EXPECT_EQ(r["name"].text, "\u00C3\u00B0\"q\\");
  EXPECT_EQ(r["class"].text, "MERX_Start");
  EXPECT_EQ(r["body"].text, "Earth");
  EXPECT_EQ(r["status"].text, "landed");
  EXPECT_NEAR(r["lon"].number, -82.4, 1e-9);
  EXPECT_NEAR(r["lat"].number, 23.0, 1e-9);
  EXPECT_EQ(r["size"].number, 12.5);
  EXPECT_EQ(r["empty_mass"].number, 2000);
  // Each touchdown point is a list of x, y and z: this is the third point's x, and the next line
  // reads the first point's z.
  EXPECT_EQ(r["touchdown"][2][0].number, 1);
  EXPECT_EQ(r["touchdown"][0][2].number, 1);
  ASSERT_EQ(r["beacons"].items.size(), 2u);
  const Json &b = r["beacons"][0];
  EXPECT_EQ(b["shape"].number, BEACONSHAPE_STAR);
  EXPECT_EQ(b["pos"][1].number, 12.5);
  EXPECT_EQ(b["col"][1].number, 0.5);
  EXPECT_EQ(b["size"].number, 2.5);
  EXPECT_EQ(b["falloff"].number, 0.4);  // shortest round trip: the same double comes back
  EXPECT_EQ(b["period"].number, 1.0);
  EXPECT_EQ(b["duration"].number, 0.1);
  EXPECT_EQ(b["tofs"].number, 0.3);
  EXPECT_TRUE(b["active"].b);
  EXPECT_EQ(r["beacons"][1]["col"].kind, Json::Null);
  EXPECT_FALSE(r["beacons"][1]["active"].b);

  const Json &x = vessels[1];
  EXPECT_EQ(x["body"].text, "Moon");
  EXPECT_EQ(x["status"].text, "flying");
  EXPECT_NEAR(x["lat"].number, -45.0, 1e-9);
  EXPECT_NEAR(x["heading"].number, 270.0, 1e-9);
  EXPECT_EQ(x["airspeed"].number, 120.0);
  EXPECT_EQ(x["alt"].kind, Json::Null);
  EXPECT_EQ(x["mass"].kind, Json::Null);
  EXPECT_TRUE(x["beacons"].items.empty());

  EXPECT_EQ(vessels[2]["class"].kind, Json::Null);
  // The search covers the raw text, names and keys included, so a test vessel whose name held
  // these letters would fail here as well.
  EXPECT_THAT(text, Not(HasSubstr("nan")));
  EXPECT_THAT(text, Not(HasSubstr("inf")));
}

TEST_F(RenderTest, WritersSaveWhatTheyRenderAndNameTheFileOnFailure) {
  const simhost::Display &d = Draw(DrawInstrument);
  vtest::ScratchDir dir;
  // The expected text is rendered once, before anything is written. Neither the display nor the
  // world may change in between, or file and expectation would differ.
  struct Writer {
    std::function<simhost::Result<>(const std::string &)> write;
    std::string expected;
  } writers[] = {
      {[&](const std::string &p) { return simhost::WriteTrace(d, p); }, simhost::TraceText(d)},
      {[&](const std::string &p) { return simhost::WriteSvg(d, p); }, simhost::SvgText(d)},
      {[&](const std::string &p) { return simhost::WriteWorldJson(sim(), p); }, simhost::WorldJson(sim())},
  };
  for (const Writer &w : writers) {
    // The three writers use the same file in turn, so each must replace what the one before left
    // and not append to it.
    const simhost::Result<> done = w.write("out.txt");
    ASSERT_TRUE(done) << done.problem().Text();
    EXPECT_EQ(vtest::ReadFile("out.txt"), w.expected);

    // The folder is missing and is not created; the failure comes back as a result whose text
    // names the path.
    const simhost::Result<> failed = w.write("no-such-folder/out.txt");
    ASSERT_FALSE(failed);
    EXPECT_THAT(failed.problem().Text(), HasSubstr("no-such-folder/out.txt"));
    EXPECT_FALSE(w.write(""));
  }
}

// Each writer's policy pinned on the characters where they differ: a change to one is a change
// to every page that writer makes.
TEST(MarkupPolicyTest, EachWriterEscapesAsItAlwaysHas) {
  // & < > " ', a C0 control, DEL, 0x80 (the euro sign in the code page), 0x81 (undefined there),
  // and UTF-8 for u with diaeresis.
  const std::string text = "&<>\"'\x07\x7f\x80\x81\xc3\xbc";
  // The first two policies decode every byte from the code page, so the two bytes of the umlaut
  // become two characters; the last two pass them through. Only the SVG policy replaces DEL and
  // 0x81 with a mark, only the report escapes the apostrophe, and the report alone keeps the
  // control character 0x07, which both index policies turn into a question mark.
  const struct {
    const char *what;
    simhost::MarkupPolicy policy;
    std::string escaped;
  } cases[] = {
      {"svg", simhost::kSvgText,
       "&amp;&lt;&gt;&quot;'\xef\xbf\xbd\xef\xbf\xbd\xe2\x82\xac\xef\xbf\xbd\xc3\x83\xc2\xbc"},
      {"index, code page", simhost::kIndexText1252, "&amp;&lt;&gt;&quot;'?\x7f\xe2\x82\xac\xc2\x81\xc3\x83\xc2\xbc"},
      {"index, UTF-8", simhost::kIndexText, "&amp;&lt;&gt;&quot;'?\x7f\x80\x81\xc3\xbc"},
      {"report", simhost::kReportHtml, "&amp;&lt;&gt;&quot;&#39;\x07\x7f\x80\x81\xc3\xbc"},
  };
  for (const auto &c : cases) EXPECT_EQ(simhost::EscapeMarkup(text, c.policy), c.escaped) << c.what;
}

TEST(MarkupPolicyTest, TerminalTextKeepsItsLineFeedsOnly) {
  // The escape character becomes the four visible characters \x1b, so a terminal prints "[2J" as
  // text and does not clear the screen. The tab and the carriage return are spelled out the same
  // way, with two hex digits, and both line feeds at the end survive.
  EXPECT_EQ(simhost::PrintableLines("a\x1b[2Jb\nc\td\r\n\n"), "a\\x1b[2Jb\nc\\x09d\\x0d\n\n");
  EXPECT_EQ(simhost::PrintableLines("no line feed\x07"), "no line feed\\x07");
}

}  // namespace
