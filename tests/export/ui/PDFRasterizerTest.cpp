/*
 * Draws PDFs in memory with cairo, hands their bytes to the rasterizer and decodes the PNG it
 * returns. The result is a variant of either PNG bytes or an error, so each test first checks
 * which one it holds. Correct drawing is judged against pdftoppm's pictures of the same file, size
 * and resolution by pngcheck, and failures by their exact message. PDF sizes are in points of 1/72
 * inch, so a scale of 2 means two pixels per point, or 144 dots per inch.
 */
#include "export/ui/PDFRasterizer.h"

#include "support/TempDir.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace sorvane::exporting {
namespace {

// Width and height are in points, the colour parts run from 0 to 1 as cairo takes them.
struct PageSpec {
    double width;
    double height;
    double red, green, blue;
};

// Cairo calls this whenever it has PDF data to hand over, with the string to extend as its
// closure.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// A PDF whose pages have the given sizes, each with a coloured block inset
// by a quarter and nothing drawn around it (transparent in the PDF).
std::string makePDF(const std::vector<PageSpec>& pages)
{
    std::string bytes;
    // The first page supplies the initial size, so the list must not be empty.
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(appendBytes, &bytes, pages[0].width, pages[0].height);
    cairo_t* cairo = cairo_create(surface);
    for (const auto& page : pages) {
        // The size applies to the current page and has to be set before anything is drawn on it.
        cairo_pdf_surface_set_size(surface, page.width, page.height);
        cairo_set_source_rgb(cairo, page.red, page.green, page.blue);
        // On a 300 x 200 page the block starts at (75, 50) and measures 150 x 100.
        cairo_rectangle(cairo, page.width / 4, page.height / 4, page.width / 2, page.height / 2);
        cairo_fill(cairo);
        cairo_show_page(cairo);
    }
    cairo_destroy(cairo);
    // Releasing the last reference finishes the document and writes out its remainder, so the
    // bytes are complete only after this.
    cairo_surface_destroy(surface);
    return bytes;
}

// Closing the pipe waits for the program to end, so files it writes are complete on return. One
// test calls this for that effect alone and drops the text.
std::string output(const std::string& command)
{
    std::string text;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::array<char, 4096> buffer{};
    while (pipe && std::fgets(buffer.data(), buffer.size(), pipe.get())) text += buffer.data();
    return text;
}

// Pixels lie row after row, so (x, y) is at y * width + x.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::array<int, 3>> pixels;
};

Picture readPicture(const std::filesystem::path& path)
{
    Picture picture;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
    // A file that cannot be read gives a picture of 0 x 0, which then fails the caller's size
    // check.
    if (!pixbuf) return picture;
    picture.width = gdk_pixbuf_get_width(pixbuf);
    picture.height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* data = gdk_pixbuf_read_pixels(pixbuf);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            // Rows may be padded, so the step from row to row is the stride and not width times
            // channels. An alpha value, if present, is left out.
            const guchar* pixel = data + y * stride + x * channels;
            picture.pixels.push_back({pixel[0], pixel[1], pixel[2]});
        }
    g_object_unref(pixbuf);
    return picture;
}

class PDFRasterizerTest : public testing::Test {
protected:
    std::filesystem::path write(const std::string& name, const std::string& bytes)
    {
        const auto path = folder_.path() / name;
        // The temporary stream closes at the end of the statement, so other programs find the
        // whole file.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    test::TempDir folder_;
};

TEST_F(PDFRasterizerTest, PagesOfMixedWidthsStackAsPdftoppmDrawsThem)
{
    const std::vector<PageSpec> pages = {{300, 200, 1, 0, 0}, {150, 100, 0, 0.5, 1}, {250, 120, 0, 0, 0}};
    const auto pdf = makePDF(pages);
    const auto png = pngDataFromPDF(pdf, 2);
    ASSERT_TRUE(std::holds_alternative<std::string>(png)) << std::get<ExportError>(png).message;
    const auto ours = readPicture(write("ours.png", std::get<std::string>(png)));
    // The widest page sets the width, 300 x 2 = 600, and the heights add up: (200 + 100 + 120) x 2
    // = 840.
    ASSERT_EQ(ours.width, 600);
    ASSERT_EQ(ours.height, 840);

    const auto pdfPath = write("pages.pdf", pdf);
    // Writes page-1.png to page-3.png; with fewer than ten pages the numbers are not padded.
    output("pdftoppm -r 144 -png '" + pdfPath.string() + "' '" + (folder_.path() / "page").string() + "'");
    // The row of the stacked picture where the current page begins: 0, then 400, then 600, and 840
    // after the last page.
    int top = 0;
    long difference = 0;
    long compared = 0;
    for (std::size_t index = 0; index < pages.size(); ++index) {
        const auto reference = readPicture(folder_.path() / ("page-" + std::to_string(index + 1) + ".png"));
        ASSERT_EQ(reference.width, static_cast<int>(pages[index].width * 2)) << index;
        for (int y = 0; y < reference.height; ++y)
            for (int x = 0; x < ours.width; ++x) {
                // Right of a narrower page the picture is white.
                const std::array<int, 3> expected =
                    x < reference.width ? reference.pixels[y * reference.width + x] : std::array<int, 3>{255, 255, 255};
                const auto& actual = ours.pixels[(top + y) * ours.width + x];
                for (int channel = 0; channel < 3; ++channel) difference += std::abs(actual[channel] - expected[channel]);
                ++compared;
            }
        top += reference.height;
    }
    EXPECT_EQ(top, ours.height);
    // The mean difference per colour channel, on a scale of 0 to 255, may stay just below 2, which
    // leaves room for edges smoothed differently by the two renderers.
    EXPECT_LT(static_cast<double>(difference) / (compared * 3), 2.0);
}

TEST_F(PDFRasterizerTest, PictureHasTwicePixelsAnd144DotsPerInchAndWhiteBackground)
{
    const auto png = pngDataFromPDF(makePDF({{100, 50, 0, 0, 1}}), 2);
    ASSERT_TRUE(std::holds_alternative<std::string>(png));
    const auto path = write("one.png", std::get<std::string>(png));
    const std::string report = output("pngcheck -v '" + path.string() + "'");
    EXPECT_NE(report.find("200 x 100 image"), std::string::npos) << report;
    // PNG stores resolution per metre: 144 / 0.0254 is 5669.3, stored as 5669.
    EXPECT_NE(report.find("5669x5669 pixels/meter (144 dpi)"), std::string::npos) << report;
    EXPECT_NE(report.find("No errors detected"), std::string::npos) << report;
    const auto picture = readPicture(path);
    EXPECT_EQ(picture.pixels.front(), (std::array<int, 3>{255, 255, 255}));
    // Row 50, column 100 is the centre of the 200 x 100 picture, inside the block that covers
    // columns 50 to 149 and rows 25 to 74. The first pixel lies outside it, where the PDF draws
    // nothing.
    EXPECT_EQ(picture.pixels[50 * 200 + 100], (std::array<int, 3>{0, 0, 255}));
}

struct FailureCase {
    const char* name;
    std::string pdf;
    double scale;
    const char* message;
};

class RasterizerFailures : public PDFRasterizerTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(RasterizerFailures, GiveTheirMessageAndNoBytes)
{
    const auto png = pngDataFromPDF(GetParam().pdf, GetParam().scale);
    ASSERT_TRUE(std::holds_alternative<ExportError>(png));
    EXPECT_EQ(std::get<ExportError>(png).message, GetParam().message);
}

// The first two rows fail as documents. The others use valid PDFs, so the failure comes from the
// picture's size: zero, infinite, or 28800 x 28800, which is 829440000 pixels and over 3 GB at
// four bytes each.
INSTANTIATE_TEST_SUITE_P(
    Cases, RasterizerFailures,
    testing::Values(FailureCase{"empty", "", 2, "The document could not be rendered as an image."},
                    FailureCase{"not_a_pdf", "%PDF-1.4 garbage", 2, "The document could not be rendered as an image."},
                    FailureCase{"zero_scale", makePDF({{100, 100, 0, 0, 0}}), 0, "The image could not be allocated."},
                    FailureCase{"infinite_scale", makePDF({{100, 100, 0, 0, 0}}), INFINITY,
                                "The image could not be allocated."},
                    FailureCase{"too_many_pixels", makePDF({{14400, 14400, 0, 0, 0}}), 2,
                                "The image could not be allocated."}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sorvane::exporting
