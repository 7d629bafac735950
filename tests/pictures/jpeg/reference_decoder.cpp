#include "reference_decoder.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace kx::test {

namespace {

struct Failure {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

void FailureExit(j_common_ptr c) { longjmp(reinterpret_cast<Failure*>(c->err)->jump, 1); }
void Silent(j_common_ptr, int) {}

// Plain C-style code: no objects with destructors between setjmp and the library calls.
bool Run(jpeg_decompress_struct* c, const std::string* bytes, const ReferenceSettings* s,
         ReferenceImage* out, Failure* err) {
    if (setjmp(err->jump)) return false;
    jpeg_mem_src(c, reinterpret_cast<const unsigned char*>(bytes->data()),
                 static_cast<unsigned long>(bytes->size()));
    jpeg_read_header(c, TRUE);
    c->dct_method = JDCT_FLOAT;
    c->do_block_smoothing = TRUE;
    c->do_fancy_upsampling = TRUE;
    if (c->out_color_space != JCS_GRAYSCALE) c->out_color_space = JCS_EXT_BGR;
    if (s->eightBit || c->out_color_space == JCS_GRAYSCALE) {
        c->quantize_colors = TRUE;
        c->desired_number_of_colors = 236;
        c->two_pass_quantize = TRUE;
        c->dither_mode = JDITHER_FS;
    }
    if (s->bestSpeed) {
        c->dct_method = JDCT_IFAST;
        c->two_pass_quantize = FALSE;
        c->dither_mode = JDITHER_ORDERED;
    }
    if (s->colormap && c->quantize_colors && c->out_color_space != JCS_GRAYSCALE) {
        const int n = static_cast<int>(s->colormap->size());
        c->colormap = (*c->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(c), JPOOL_IMAGE, n, 3);
        for (int i = 0; i < n; ++i) {
            c->colormap[0][i] = static_cast<JSAMPLE>(qBlue((*s->colormap)[i]));
            c->colormap[1][i] = static_cast<JSAMPLE>(qGreen((*s->colormap)[i]));
            c->colormap[2][i] = static_cast<JSAMPLE>(qRed((*s->colormap)[i]));
        }
        c->actual_number_of_colors = n;
    }
    jpeg_start_decompress(c);
    out->width = static_cast<int>(c->output_width);
    out->height = static_cast<int>(c->output_height);
    out->components = c->output_components;
    out->pixels.resize(static_cast<size_t>(out->width) * out->height * out->components);
    while (c->output_scanline < c->output_height) {
        JSAMPROW row = out->pixels.data() +
                       static_cast<size_t>(c->output_scanline) * out->width * out->components;
        jpeg_read_scanlines(c, &row, 1);
    }
    if (c->quantize_colors)
        for (int i = 0; i < c->actual_number_of_colors; ++i)
            out->colormap.push_back(
                c->out_color_components == 1
                    ? qRgb(c->colormap[0][i], c->colormap[0][i], c->colormap[0][i])
                    : qRgb(c->colormap[2][i], c->colormap[1][i], c->colormap[0][i]));
    jpeg_finish_decompress(c);
    return true;
}

}  // namespace

ReferenceImage ReferenceDecode(const std::string& bytes, const ReferenceSettings& settings) {
    ReferenceImage out;
    jpeg_decompress_struct c{};
    Failure err{};
    c.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = FailureExit;
    err.pub.emit_message = Silent;
    jpeg_create_decompress(&c);
    if (!Run(&c, &bytes, &settings, &out, &err)) out.errorCode = err.pub.msg_code;
    jpeg_destroy_decompress(&c);
    return out;
}

}  // namespace kx::test
