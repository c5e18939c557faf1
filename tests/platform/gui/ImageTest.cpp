// The picture decoders: fixtures written by the real encoders at test time,
// GIF frames composed with their disposal, and hostile files refused or
// ended cleanly.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "platform/gui/Image.h"
#include "support/ImageFiles.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

using namespace gui;

namespace {

// Builds picture bytes or files, runs them through the image loaders, and checks sizes, pixels,
// frame data and refusals. Image::FromMemory and Image::FromFile are expected to hand back an
// object even when they refuse the input, so failure is read from GetLastStatus and IsNull. The
// icon, SVG and scaling functions signal failure with an empty pointer instead. Reading the status
// clears it, and the decode counter is shared by the whole program, so the order of those calls
// matters within a test.
constexpr uint32_t kRedPixel = 0xFFFF0000, kBluePixel = 0xFF0000FF;

// The length goes along with the pointer, so zero bytes inside a picture do not end it early.
// Callers use the result without a null check, for refused bytes too.
std::unique_ptr<Image> Decode(const std::string& bytes) {
    return Image::FromMemory(bytes.data(), bytes.size());
}

TEST(GuiImage, APngWithAlphaKeepsItsBytesInBgraOrder) {
    // Pixels are written as 0xAARRGGBB. 0x0000C864 has alpha 0 but must come back as bytes 100,
    // 200, 0, 0; premultiplied storage would have turned its colour to zero.
    auto image = Decode(imagefiles::Png(3, 1, {0x80FF0000, 0x0000C864, 0xFFFFFFFF}));
    ASSERT_EQ(image->GetLastStatus(), ImageStatus::kOk);
    ASSERT_FALSE(image->IsNull());
    EXPECT_EQ(image->Width(), 3);
    EXPECT_EQ(image->Height(), 1);
    // Three pixels of 4 bytes each, with no padding after them.
    EXPECT_EQ(image->Pitch(), 12);
    EXPECT_EQ(Image::kBitsPerPixel, 32);
    const uint8_t* p = image->ConstBits();
    // blue, green, red, alpha; colour not multiplied by alpha.
    EXPECT_EQ(std::vector<uint8_t>(p, p + 12),
              (std::vector<uint8_t>{0, 0, 255, 128, 100, 200, 0, 0, 255, 255, 255, 255}));
    EXPECT_EQ(image->FrameCount(), 1);
    EXPECT_EQ(image->FrameDelays(), std::vector<int>{0});
    EXPECT_FALSE(image->IsPremultiplied());
}

TEST(GuiImage, PalettePngAndJpegDecode) {
    auto palette = Decode(imagefiles::PalettePng(2, 2, {0, 1, 1, 0}, {0xFF112233, 0x00445566}));
    ASSERT_FALSE(palette->IsNull());
    EXPECT_EQ(palette->GetPixel(0, 0), 0xFF112233u);
    // Pixel (1, 0) uses palette entry 1, whose alpha is 0. Only the alpha is compared, so the
    // colour under a fully transparent pixel is left open.
    EXPECT_EQ(palette->GetPixel(1, 0) >> 24, 0u);  // the transparency chunk
    auto jpeg = Decode(imagefiles::Jpeg(16, 8, std::vector<uint32_t>(16 * 8, 0x3060C0), 100));
    ASSERT_FALSE(jpeg->IsNull());
    EXPECT_EQ(jpeg->Width(), 16);
    EXPECT_EQ(jpeg->Height(), 8);
    uint32_t c = jpeg->GetPixel(5, 5);
    EXPECT_EQ(c >> 24, 0xFFu);
    // JPEG is lossy, so each channel may differ by up to 4: red 0x30 is 48, and 44 to 52 passes.
    EXPECT_NEAR(static_cast<int>((c >> 16) & 0xFF), 0x30, 4);
    EXPECT_NEAR(static_cast<int>((c >> 8) & 0xFF), 0x60, 4);
    EXPECT_NEAR(static_cast<int>(c & 0xFF), 0xC0, 4);
}

TEST(GuiImage, GifFramesAreComposedWithTheirDisposalAndDelays) {
    // Palette: 0 red, 1 green, 2 blue, 3 unused (transparent where asked).
    const std::vector<uint32_t> palette = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    std::vector<imagefiles::GifFrame> frames(5);
    // The fields are left, top, width, height, palette indices, whether a control block is
    // written, delay, disposal and transparent index, with -1 for none. A frame's disposal takes
    // effect only before the next frame is drawn, so its result shows up one row later in the
    // expected table.
    frames[0] = {0, 0, 4, 1, {0, 0, 0, 0}, true, 10, 1, -1};  // red, kept
    frames[1] = {1, 0, 1, 1, {1}, true, 0, 2, -1};  // green at 1, then to background
    frames[2] = {2, 0, 1, 1, {2}, true, 25, 3, -1};  // blue at 2, then back to before it
    frames[3] = {3, 0, 1, 1, {3}, true, 7, 1, 3};  // a transparent pixel changes nothing
    frames[4] = {0, 0, 1, 1, {2}, false, 0, 0, -1};  // no control block: no delay
    auto image = Decode(imagefiles::Gif(4, 1, palette, frames));
    ASSERT_EQ(image->GetLastStatus(), ImageStatus::kOk);
    ASSERT_EQ(GetImageFrameCount(image.get()), 5);
    EXPECT_EQ(image->FrameDelays(), (std::vector<int>{10, 0, 25, 7, 0}));
    const uint32_t R = 0xFFFF0000, G = 0xFF00FF00, B = 0xFF0000FF, T = 0;
    // Frame 1 puts green at x 1; its disposal clears that pixel, so frame 2 shows T there beside
    // its blue. Disposal 3 then takes the blue away again, giving R, T, R, R, which the
    // transparent frame 3 leaves alone. Frame 4 paints x 0 blue over that.
    const std::vector<std::vector<uint32_t>> expected = {
        {R, R, R, R}, {R, G, R, R}, {R, T, B, R}, {R, T, R, R}, {B, T, R, R}};
    for (int f = 0; f < 5; ++f) {
        SCOPED_TRACE(f);
        ASSERT_TRUE(image->SelectActiveFrame(f));
        EXPECT_EQ(image->ActiveFrame(), f);
        std::vector<uint32_t> row;
        // A pixel with alpha 0 is folded to plain 0, so whatever colour the decoder leaves under
        // it cannot fail the comparison.
        for (int x = 0; x < 4; ++x) row.push_back(image->GetPixel(x, 0) >> 24 ? image->GetPixel(x, 0) : 0);
        EXPECT_EQ(row, expected[static_cast<size_t>(f)]);
    }
    // Five frames make 0 to 4 the valid indices; the nearest value on either side must be refused.
    EXPECT_FALSE(image->SelectActiveFrame(5));
    EXPECT_FALSE(image->SelectActiveFrame(-1));
    // A one-frame GIF is a still picture.
    auto still = Decode(imagefiles::Gif(2, 2, palette, {{0, 0, 2, 2, {0, 1, 2, 0}, true, 5, 0, -1}}));
    EXPECT_EQ(GetImageFrameCount(still.get()), 1);
    // The delay is kept even though a single frame has nothing to follow it.
    EXPECT_EQ(still->FrameDelays(), std::vector<int>{5});
    EXPECT_EQ(GetImageFrameCount(nullptr), 0);
}

TEST(GuiImage, HostileFilesAreRefusedOrEndCleanly) {
    LogCapture log;
    const std::string png = imagefiles::Png(64, 64, std::vector<uint32_t>(64 * 64, 0xFF808080));
    const std::string gif = imagefiles::Gif(8, 8, {0xFF0000, 0x00FF00}, {{0, 0, 8, 8, std::vector<uint8_t>(64, 1), true, 1, 0, -1}});
    const std::string jpeg = imagefiles::Jpeg(64, 64, std::vector<uint32_t>(64 * 64, 0x808080));
    struct Case {
        const char* name;
        std::string bytes;
        ImageStatus status;  // kOk: any refusal
    } cases[] = {
        {"truncated PNG", png.substr(0, png.size() / 2), ImageStatus::kOk},
        {"truncated GIF", gif.substr(0, gif.size() - 8), ImageStatus::kOk},
        {"truncated JPEG", jpeg.substr(0, jpeg.size() / 2), ImageStatus::kOk},
        {"PNG header of 100,000 x 100,000", imagefiles::PngHeader(100000, 100000), ImageStatus::kValueOverflow},
        {"PNG of 20,000 x 1", imagefiles::PngHeader(20000, 1), ImageStatus::kValueOverflow},
        {"GIF frame bomb", imagefiles::GifOfTinyFrames(4000, 4000, 5), ImageStatus::kValueOverflow},
        {"GIF of zero size", imagefiles::GifOfTinyFrames(0, 0, 1), ImageStatus::kInvalidParameter},
        {"PNG of zero size", imagefiles::PngHeader(0, 0), ImageStatus::kOk},
        {"not a picture", "hello, world", ImageStatus::kUnknownImageFormat},
        {"no bytes", "", ImageStatus::kInvalidParameter},
        {"signature only", std::string("\x89PNG\r\n\x1a\n", 8), ImageStatus::kOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = Decode(c.bytes);
        // The status is read once into a local because asking resets it; a second call in the
        // checks below would see kOk.
        ImageStatus status = image->GetLastStatus();
        EXPECT_NE(status, ImageStatus::kOk);
        if (c.status != ImageStatus::kOk) {
            EXPECT_EQ(status, c.status);
        }
        EXPECT_TRUE(image->IsNull());
        EXPECT_EQ(image->ConstBits(), nullptr);
        EXPECT_EQ(GetImageFrameCount(image.get()), 0);
    }
    // One matching line from any of the cases satisfies this; it does not prove that each refusal
    // was logged.
    EXPECT_TRUE(log.Contains("image refused"));
}

TEST(GuiImage, AFileOverTheLimitIsRefusedBeforeItIsRead) {
    TempDir dir;
    std::string big = dir / "big.png";
    int fd = open(big.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // The size is one byte over the limit, the smallest that must be refused.
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(kMaxImageFileBytes + 1)), 0);  // sparse: costs nothing
    close(fd);
    // Other tests in the same program also decode, so only the difference from this reading means
    // anything.
    uint64_t before = Image::DecodeCount();
    auto image = Image::FromFile(big);
    EXPECT_EQ(image->GetLastStatus(), ImageStatus::kValueOverflow);
    EXPECT_EQ(Image::DecodeCount(), before);  // nothing decoded
    auto missing = Image::FromFile(dir / "none.png");
    EXPECT_EQ(missing->GetLastStatus(), ImageStatus::kFileNotFound);
    // A directory exists but is no readable picture file, and is reported the same way as a
    // missing one.
    auto folder = Image::FromFile(dir.Path());
    EXPECT_EQ(folder->GetLastStatus(), ImageStatus::kFileNotFound);
    // A good file loads and counts one decode.
    ASSERT_TRUE(imagefiles::WriteFile(dir / "ok.png", imagefiles::Png(1, 1, {0xFF000000})));
    before = Image::DecodeCount();
    EXPECT_FALSE(Image::FromFile(dir / "ok.png")->IsNull());
    EXPECT_EQ(Image::DecodeCount(), before + 1);
}

TEST(GuiImage, TheLastStatusIsResetByAsking) {
    auto image = Decode("nonsense");
    EXPECT_EQ(image->GetLastStatus(), ImageStatus::kUnknownImageFormat);
    // Only the status is reset. The image stays null after a failed decode, which the hostile file
    // test relies on when it checks IsNull after reading the status.
    EXPECT_EQ(image->GetLastStatus(), ImageStatus::kOk);
    Image blank(3, 2);
    // The last pixel of a new 3 x 2 image, which must start out as transparent black.
    EXPECT_EQ(blank.GetPixel(2, 1), 0u);
    // A zero side, or one a single pixel over the limit, gives a null image rather than an
    // exception.
    EXPECT_TRUE(Image(0, 5).IsNull());
    EXPECT_TRUE(Image(kMaxImageSide + 1, 1).IsNull());
}

TEST(GuiImage, IconFilesGiveTheImageOfTheirPlaceOrNearestTheSize) {
    TempDir dir;
    using imagefiles::Filled;
    // 16 red as a bitmap with its mask (one transparent corner), 32 green
    // as a PNG, 48 blue as a bitmap.
    std::vector<uint32_t> red = Filled(16, 16, 0xFFFF0000);
    // Index 0 is the top left pixel, checked below at (0, 0) through the mask.
    red[0] = 0x00000000;
    const std::string ico = imagefiles::Ico({{16, 16, red, false},
                                             {32, 32, Filled(32, 32, 0xFF00FF00), true},
                                             {48, 48, Filled(48, 48, 0xFF0000FF), false}});
    ASSERT_TRUE(imagefiles::WriteFile(dir / "three.ico", ico));
    EXPECT_EQ(GetIconImageCount(dir / "three.ico"), 3);

    const struct {
        int index;
        int side;
        uint32_t colour;
    } places[] = {{0, 16, 0xFFFF0000}, {1, 32, 0xFF00FF00}, {2, 48, 0xFF0000FF}};
    for (const auto& p : places) {
        SCOPED_TRACE(p.index);
        auto image = LoadIconImageAt(dir / "three.ico", p.index);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->Width(), p.side);
        EXPECT_EQ(image->Height(), p.side);
        // The centre is sampled because the red image's corner is transparent: for side 16 this is
        // (8, 8).
        EXPECT_EQ(image->GetPixel(p.side / 2, p.side / 2), p.colour);
    }
    EXPECT_EQ(LoadIconImageAt(dir / "three.ico", 0)->GetPixel(0, 0) >> 24, 0u) << "the mask's transparent pixel";
    EXPECT_FALSE(LoadIconImageAt(dir / "three.ico", 3));
    EXPECT_FALSE(LoadIconImageAt(dir / "three.ico", -2));

    // The loader's choice for 64 x 64 is the 48 one, stretched; for 20 the
    // 16 one; the whole file as a picture is its largest image.
    auto sized = LoadIconImage(dir / "three.ico", 64, 64);
    ASSERT_TRUE(sized);
    EXPECT_EQ(sized->Width(), 64);
    EXPECT_EQ(sized->GetPixel(32, 32), 0xFF0000FFu);
    // 20 is 4 away from 16 but 12 away from 32, so the red image wins.
    EXPECT_EQ(LoadIconImage(dir / "three.ico", 20, 20)->GetPixel(10, 10), 0xFFFF0000u);
    auto whole = Image::FromFile(dir / "three.ico");
    ASSERT_FALSE(whole->IsNull());
    EXPECT_EQ(whole->Width(), 48);

    // Files that are no icon, or whose directory points past the file.
    LogCapture log;
    // The cut removes only the last 100 bytes, yet even index 0 must fail below: a directory entry
    // reaching past the end refuses the whole file, not just its own image.
    ASSERT_TRUE(imagefiles::WriteFile(dir / "cut.ico", ico.substr(0, ico.size() - 100)));
    // A valid PNG under an icon's name: the icon functions must judge by content, not by the
    // extension.
    ASSERT_TRUE(imagefiles::WriteFile(dir / "png.ico", imagefiles::Png(2, 2, Filled(2, 2, 0xFF000000))));
    for (const char* name : {"cut.ico", "png.ico", "missing.ico"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(LoadIconImageAt(dir / name, 0));
        EXPECT_FALSE(LoadIconImage(dir / name, 64, 64));
    }
    EXPECT_EQ(GetIconImageCount(dir / "png.ico"), 0);
    EXPECT_TRUE(Image::FromFile(dir / "cut.ico")->IsNull());
}

TEST(GuiImage, SvgPicturesRenderAtTheirSizeOrTheOneAskedWithinTheLimits) {
    TempDir dir;
    const std::string square =
        "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\">"
        "<rect x=\"0\" y=\"0\" width=\"10\" height=\"10\" fill=\"#ff0000\"/>"
        "<rect x=\"10\" y=\"0\" width=\"10\" height=\"10\" fill=\"#0000ff\"/></svg>";
    ASSERT_TRUE(imagefiles::WriteFile(dir / "two.svg", square));
    auto natural = Image::FromFile(dir / "two.svg");
    ASSERT_FALSE(natural->IsNull());
    EXPECT_EQ(natural->Width(), 20);
    EXPECT_EQ(natural->Height(), 10);
    // The colours meet at x = 10, so columns 2 and 17 are well clear of any blending at the seam.
    EXPECT_EQ(natural->GetPixel(2, 5), 0xFFFF0000u);
    EXPECT_EQ(natural->GetPixel(17, 5), 0xFF0000FFu);
    auto asked = LoadSvgImage(dir / "two.svg", 48, 24);
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->Width(), 48);
    // At 48 wide the picture is enlarged 2.4 times, which moves the seam to x = 24; column 40 lies
    // in the blue half.
    EXPECT_EQ(asked->GetPixel(40, 12), 0xFF0000FFu);

    LogCapture log;
    ASSERT_TRUE(imagefiles::WriteFile(
        dir / "huge.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100000\" height=\"100000\"/>"));
    EXPECT_TRUE(Image::FromFile(dir / "huge.svg")->IsNull());
    EXPECT_TRUE(log.Contains("over the limit"));
    // Asked at a small size, the same picture is drawn.
    EXPECT_TRUE(LoadSvgImage(dir / "huge.svg", 48, 48));
    // The svg tag is never closed, so this is not well-formed XML and no size asked for can make
    // it draw.
    ASSERT_TRUE(imagefiles::WriteFile(dir / "broken.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"5\""));
    EXPECT_FALSE(LoadSvgImage(dir / "broken.svg", 48, 48));
}

TEST(GuiImage, ScaledCopiesKeepTheirColoursToTheEdges) {
    // 4 x 2: left half red, right half blue.
    const std::string bytes = imagefiles::Png(4, 2, {kRedPixel, kRedPixel, kBluePixel, kBluePixel, kRedPixel, kRedPixel,
                                                     kBluePixel, kBluePixel});
    auto image = Decode(bytes);
    auto big = ScaleImage(*image, 64, 32);
    ASSERT_TRUE(big);
    EXPECT_EQ(big->Width(), 64);
    EXPECT_EQ(big->Height(), 32);
    // The corners must match exactly. A scaler that blended the border with transparent pixels
    // outside the picture would lower the alpha here.
    EXPECT_EQ(big->GetPixel(0, 0), kRedPixel);
    EXPECT_EQ(big->GetPixel(63, 31), kBluePixel);
    auto small = ScaleImage(*image, 2, 1);
    ASSERT_TRUE(small);
    // Going from 4 x 2 to 2 x 1, each new pixel covers a 2 x 2 block of one colour, so even an
    // averaging scaler must give the exact value.
    EXPECT_EQ(small->GetPixel(0, 0), kRedPixel);
    EXPECT_EQ(small->GetPixel(1, 0), kBluePixel);
    // An empty source and a zero target width both give an empty pointer.
    EXPECT_FALSE(ScaleImage(Image(), 4, 4));
    EXPECT_FALSE(ScaleImage(*image, 0, 4));
}

}  // namespace
