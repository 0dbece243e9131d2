#include "platform/assets/Texture.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>
#include <zlib.h>

#include <string>

#include "platform/base/Settings.h"
#include "tests/support/LogCapture.h"

namespace shell {
namespace {

void Append(void* ctx, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(ctx);
  out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

void Chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
  Put32(png, uint32_t(data.size()));
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  png.insert(png.end(), body.begin(), body.end());
  Put32(png, uint32_t(crc32(0, body.data(), uInt(body.size()))));
}

// A black 8-bit grey PNG of w by h pixels; with `rows` false the picture data is left out
// (a header that only declares the size).
std::vector<uint8_t> GreyPng(uint32_t w, uint32_t h, bool rows = true) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<uint8_t> ihdr;
  Put32(ihdr, w);
  Put32(ihdr, h);
  ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});
  Chunk(png, "IHDR", ihdr);
  if (rows) {
    std::vector<uint8_t> raw(size_t(w + 1) * h, 0);  // filter byte 0, then w zeros per row
    uLongf n = compressBound(uLong(raw.size()));
    std::vector<uint8_t> z(n);
    EXPECT_EQ(compress2(z.data(), &n, raw.data(), uLong(raw.size()), 1), Z_OK);
    z.resize(n);
    Chunk(png, "IDAT", z);
  }
  Chunk(png, "IEND", {});
  return png;
}

// A small JPEG whose frame header is rewritten to declare w by h pixels (the scan data runs
// out long before; the decoder fills the rest).
std::vector<uint8_t> JpegDeclaring(uint16_t w, uint16_t h) {
  std::vector<uint8_t> rgb(16 * 16 * 3, 128), jpeg;
  EXPECT_NE(stbi_write_jpg_to_func(Append, &jpeg, 16, 16, 3, rgb.data(), 90), 0);
  for (size_t i = 0; i + 9 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      jpeg[i + 5] = uint8_t(h >> 8), jpeg[i + 6] = uint8_t(h);
      jpeg[i + 7] = uint8_t(w >> 8), jpeg[i + 8] = uint8_t(w);
      return jpeg;
    }
  ADD_FAILURE() << "no frame header";
  return jpeg;
}

TEST(Texture2D, PngRoundTripKeepsPixelsAndOrientation) {
  Texture2D tex(4, 3);
  tex.Fill({10, 20, 30, 255});
  tex.SetPixel(0, 0, {255, 0, 0, 128});  // bottom-left
  tex.SetPixel(3, 2, {0, 255, 0, 255});  // top-right
  std::vector<uint8_t> png = tex.EncodeToPNG();
  Texture2D back(1, 1);
  ASSERT_TRUE(back.LoadImage(png));
  EXPECT_EQ(back.width(), 4);
  EXPECT_EQ(back.height(), 3);
  EXPECT_EQ(back.rawPixels(), tex.rawPixels());

  Texture2D rgb(2, 2, TextureFormat::RGB24);
  rgb.SetPixel(1, 1, {1, 2, 3, 0});
  EXPECT_EQ(rgb.GetPixel(1, 1), (Color32{1, 2, 3, 255}));  // no alpha channel
}

TEST(Texture2D, DecodesJpegAndRejectsOtherBytes) {
  // A JPEG of a flat colour, written at run time.
  std::vector<uint8_t> rgb(16 * 8 * 3);
  for (size_t i = 0; i < rgb.size(); i += 3) {
    rgb[i] = 200;
    rgb[i + 1] = 100;
    rgb[i + 2] = 50;
  }
  std::vector<uint8_t> jpeg;
  ASSERT_NE(stbi_write_jpg_to_func(Append, &jpeg, 16, 8, 3, rgb.data(), 95), 0);
  Texture2D tex(1, 1);
  ASSERT_TRUE(tex.LoadImage(jpeg));
  EXPECT_EQ(tex.width(), 16);
  EXPECT_EQ(tex.height(), 8);
  Color32 c = tex.GetPixel(5, 5);
  EXPECT_NEAR(c.r, 200, 4);
  EXPECT_NEAR(c.g, 100, 4);
  EXPECT_NEAR(c.b, 50, 4);

  const std::vector<uint8_t> junk = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
  EXPECT_FALSE(tex.LoadImage(junk));
  EXPECT_EQ(tex.width(), 16);  // unchanged
  EXPECT_FALSE(tex.LoadImage({}));
}

// Pictures arrive from downloads, avatars and bundles: a few hundred bytes may declare
// billions of pixels, so the declared size is checked against a bound before decoding, and
// only the two formats pictures come in are decoded at all.
TEST(Texture2D, PicturesBeyondThePixelBoundAndOtherFormatsAreRefused) {
  Settings::Clear();
  std::vector<uint8_t> bmp;
  std::vector<uint8_t> rgb(4 * 4 * 3, 9);
  ASSERT_NE(stbi_write_bmp_to_func(Append, &bmp, 4, 4, 3, rgb.data()), 0);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } refused[] = {
      {"PNG of 30000 x 30000 (a header alone)", GreyPng(30000, 30000, false)},
      {"PNG of 5000 x 5000, more pixels than 4096 x 4096", GreyPng(5000, 5000)},
      {"JPEG declaring 5000 x 5000", JpegDeclaring(5000, 5000)},
      {"JPEG declaring 16384 x 16384", JpegDeclaring(16384, 16384)},
      {"BMP", bmp},
  };
  for (auto& c : refused) {
    Texture2D tex(3, 2);
    EXPECT_FALSE(tex.LoadImage(c.bytes)) << c.what;
    EXPECT_EQ(tex.width(), 3) << c.what;
    EXPECT_EQ(tex.rawPixels().size(), 3u * 2 * 4) << c.what;
  }

  // The bound is a setting, counted in pixels; a picture exactly at it decodes.
  Settings::Set(Texture2D::kMaxImagePixelsSetting, "2000");
  Texture2D tex(1, 1);
  EXPECT_TRUE(tex.LoadImage(GreyPng(40, 50)));
  EXPECT_EQ(tex.width(), 40);
  EXPECT_FALSE(tex.LoadImage(GreyPng(41, 50)));
  EXPECT_FALSE(tex.LoadImage(JpegDeclaring(50, 41)));
  EXPECT_EQ(tex.width(), 40);
  Settings::Clear();
  EXPECT_TRUE(tex.LoadImage(GreyPng(4096, 4096)));  // the default bound
  EXPECT_EQ(tex.height(), 4096);
}

// Structures the decoder mishandles are refused before it reads them (found by fuzzing): a
// PNG data chunk that claims gigabytes (the decoder reserves them before reading), and a
// JPEG Huffman table of more than 256 codes (the decoder writes past its tables).
TEST(Texture2D, PicturesTheDecoderCannotTakeAreRefusedUnread) {
  std::vector<uint8_t> claiming = GreyPng(3, 6);
  const std::vector<uint8_t> chunk = {0x7b, 0x00, 0x00, 0x13, 'I', 'D', 'A', 'T', 0x78, 0x00};
  claiming.insert(claiming.end() - 12, chunk.begin(), chunk.end());
  std::vector<uint8_t> unended = GreyPng(3, 6);
  unended.resize(unended.size() - 12);  // no IEND
  std::vector<uint8_t> codes = JpegDeclaring(16, 16);
  for (size_t i = 0; i + 21 < codes.size(); ++i)
    if (codes[i] == 0xFF && codes[i + 1] == 0xC4) {
      codes[i + 5 + 14] = 200;  // the first table's counts of 15- and 16-bit codes
      codes[i + 5 + 15] = 200;
      break;
    }
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* logged;
  } cases[] = {
      {"PNG chunk of 2 GB", claiming, "PNG chunk of 2063597587 bytes"},
      {"PNG without its end", unended, "PNG ends inside a chunk"},
      {"JPEG table of 400 codes", codes, "JPEG Huffman table of"},
  };
  for (auto& c : cases) {
    test::LogCapture log;
    Texture2D tex(3, 2);
    int w = 0, h = 0;
    EXPECT_FALSE(Texture2D::ReadImageSize(c.bytes, w, h)) << c.what;
    EXPECT_FALSE(tex.LoadImage(c.bytes)) << c.what;
    EXPECT_EQ(tex.width(), 3) << c.what;
    EXPECT_FALSE(log.Matching(c.logged).empty()) << c.what;
  }
  int w = 0, h = 0;
  EXPECT_TRUE(Texture2D::ReadImageSize(GreyPng(3, 6), w, h));
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 6);
  EXPECT_TRUE(Texture2D::ReadImageSize(JpegDeclaring(16, 16), w, h));
}

TEST(RenderTexture, BlitScalesAndTemporaryTargetsArePooled) {
  Texture2D src(2, 1);
  src.SetPixel(0, 0, {0, 0, 0, 255});
  src.SetPixel(1, 0, {200, 200, 200, 255});
  RenderTexture* rt = RenderTexture::GetTemporary(8, 2);
  Graphics::Blit(src, *rt);
  EXPECT_EQ(rt->GetPixel(0, 0).r, 0);
  EXPECT_EQ(rt->GetPixel(7, 1).r, 200);
  EXPECT_GT(rt->GetPixel(4, 0).r, 0);  // interpolated
  EXPECT_LT(rt->GetPixel(4, 0).r, 200);
  RenderTexture::ReleaseTemporary(rt);
  EXPECT_EQ(RenderTexture::GetTemporary(8, 2), rt);  // reused
  RenderTexture::ReleaseTemporary(rt);

  Texture2D dst(2, 2);
  RenderTexture::SetActive(nullptr);
  EXPECT_THROW(dst.ReadPixels(Rect{0, 0, 2, 2}, 0, 0), std::logic_error);
  EXPECT_THROW(Texture2D(0, 5), std::invalid_argument);
}

}  // namespace
}  // namespace shell
