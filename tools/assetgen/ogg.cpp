#include "tools/assetgen/ogg.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace assetgen {

namespace {
constexpr int kSerial = 0x566b7230;  // fixed: a random serial would change the bytes every run

bool put(std::FILE* f, const ogg_page& pg) {
  return std::fwrite(pg.header, 1, static_cast<std::size_t>(pg.header_len), f) ==
             static_cast<std::size_t>(pg.header_len) &&
         std::fwrite(pg.body, 1, static_cast<std::size_t>(pg.body_len), f) == static_cast<std::size_t>(pg.body_len);
}
}  // namespace

bool write_ogg_mono(const std::string& path, const std::vector<float>& samples, int sample_rate) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, 1, sample_rate, 0.4f) != 0) {
    vorbis_info_clear(&vi);
    std::fclose(f);
    return false;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, kSerial);
  ogg_packet h0, h1, h2;
  vorbis_analysis_headerout(&vd, &vc, &h0, &h1, &h2);
  ogg_stream_packetin(&os, &h0);
  ogg_stream_packetin(&os, &h1);
  ogg_stream_packetin(&os, &h2);
  ogg_page pg;
  bool ok = true;
  while (ok && ogg_stream_flush(&os, &pg)) ok = put(f, pg);
  const std::size_t block = 1024;
  std::size_t at = 0;
  bool eos = false;
  while (ok && !eos) {
    const std::size_t n = std::min(block, samples.size() - at);
    if (n > 0) {
      float** buf = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      for (std::size_t i = 0; i < n; ++i) {
        const float s = samples[at + i];
        buf[0][i] = std::isfinite(s) ? std::clamp(s, -1.0f, 1.0f) : 0.0f;
      }
      vorbis_analysis_wrote(&vd, static_cast<int>(n));
      at += n;
    } else {
      vorbis_analysis_wrote(&vd, 0);  // the end of the stream
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ok && ogg_stream_pageout(&os, &pg)) {
          ok = put(f, pg);
          if (ogg_page_eos(&pg)) eos = true;
        }
      }
    }
    if (n == 0 && !eos) {
      // Everything is flushed once the end was written; a last page may remain.
      while (ok && ogg_stream_flush(&os, &pg)) ok = put(f, pg);
      eos = true;
    }
  }
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  ok = (std::fclose(f) == 0) && ok;
  return ok;
}

}  // namespace assetgen
