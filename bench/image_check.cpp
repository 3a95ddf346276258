// Reads a rendered image back for scripts: prints "<width>x<height> <colours>" and exits 0, or
// exits 1 when the file is not an image. Not a benchmark of its own.
#include <QImage>
#include <QSet>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s IMAGE\n", argv[0]);
    return 2;
  }
  const QImage image(QString::fromLocal8Bit(argv[1]));
  if (image.isNull()) return 1;
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y));
  }
  std::printf("%dx%d %lld\n", image.width(), image.height(), static_cast<long long>(colours.size()));
  return 0;
}
