/*
 * Encodes a mono float buffer into an Ogg Vorbis file with libvorbis and libogg. The header
 * packets go out first; then chunks of samples become blocks, blocks become packets, and packets
 * are gathered into pages for the file. A final write of zero samples makes the encoder drain and
 * mark the last page. One Encoder object holds the library state for the whole call.
 */
#include "tools/assetgen/ogg.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace assetgen {

namespace {

// Any fixed number serves; a random one (the usual choice) would change the bytes on each run.
constexpr int kSerial = 0x566f6c6b;
constexpr float kQuality = 0.4f;  // about 64 kbit/s for mono at 22 kHz: plenty for effects

// Releases every libvorbis structure on every path out of the writer.
struct Encoder {
  vorbis_info vi;
  vorbis_comment vc;
  vorbis_dsp_state vd;
  vorbis_block vb;
  ogg_stream_state os;
  // Set once the matching structures are initialised, so an early return, such as a refused sample
  // rate, does not clear memory that was never set up.
  bool dsp = false, stream = false;
  Encoder() {
    vorbis_info_init(&vi);
    vorbis_comment_init(&vc);
  }
  ~Encoder() {
    if (stream) ogg_stream_clear(&os);
    if (dsp) {
      vorbis_block_clear(&vb);
      vorbis_dsp_clear(&vd);
    }
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
  }
};

void put_page(std::ofstream& out, const ogg_page& pg) {
  out.write(reinterpret_cast<const char*>(pg.header), pg.header_len);
  out.write(reinterpret_cast<const char*>(pg.body), pg.body_len);
}

}  // namespace

bool write_ogg_mono(const std::string& path, const std::vector<float>& samples, int sample_rate) {
  Encoder e;
  if (sample_rate <= 0 || vorbis_encode_init_vbr(&e.vi, 1, sample_rate, kQuality) != 0) {
    std::fprintf(stderr, "assetgen: the Vorbis encoder refuses %d Hz mono (%s)\n", sample_rate, path.c_str());
    return false;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    std::fprintf(stderr, "assetgen: cannot write %s\n", path.c_str());
    return false;
  }
  vorbis_analysis_init(&e.vd, &e.vi);
  vorbis_block_init(&e.vd, &e.vb);
  e.dsp = true;
  ogg_stream_init(&e.os, kSerial);
  e.stream = true;

  ogg_packet head, comm, code;
  vorbis_analysis_headerout(&e.vd, &e.vc, &head, &comm, &code);
  ogg_stream_packetin(&e.os, &head);
  ogg_stream_packetin(&e.os, &comm);
  ogg_stream_packetin(&e.os, &code);
  // Flushing forces out a page even if it is not full, so the audio begins on a fresh page, as
  // Vorbis in Ogg requires.
  ogg_page pg;
  while (ogg_stream_flush(&e.os, &pg) != 0) put_page(out, pg);

  constexpr int kChunk = 1024;
  std::size_t at = 0;
  bool eos = false;
  while (!eos) {
    // 2500 samples come as 1024, 1024, 452 and then 0; an empty input gives 0 at once.
    const int n = static_cast<int>(std::min<std::size_t>(kChunk, samples.size() - at));
    if (n > 0) {
      float** buf = vorbis_analysis_buffer(&e.vd, n);
      for (int i = 0; i < n; ++i) {
        const float s = samples[at + i];
        // NaN needs its own test because clamp would pass it through.
        buf[0][i] = std::isnan(s) ? 0.0f : std::clamp(s, -1.0f, 1.0f);
      }
      at += n;
    }
    vorbis_analysis_wrote(&e.vd, n);  // 0 marks the end of the input
    while (vorbis_analysis_blockout(&e.vd, &e.vb) == 1) {
      vorbis_analysis(&e.vb, nullptr);
      vorbis_bitrate_addblock(&e.vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&e.vd, &op)) {
        ogg_stream_packetin(&e.os, &op);
        while (!eos && ogg_stream_pageout(&e.os, &pg) != 0) {
          put_page(out, pg);
          if (ogg_page_eos(&pg)) eos = true;
        }
      }
    }
    if (n == 0 && !eos) {
      // Whatever the stream still holds after the last block.
      while (ogg_stream_flush(&e.os, &pg) != 0) {
        put_page(out, pg);
        if (ogg_page_eos(&pg)) eos = true;
      }
      // Ends the loop even if no page carried the end mark.
      eos = true;
    }
  }
  // Pushes buffered bytes out first, so a late write error shows in the test below.
  out.flush();
  if (!out) {
    std::fprintf(stderr, "assetgen: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace assetgen
