#include "colour.h"

#include <cmath>

namespace vistra::bench::colour
{
namespace
{

Xyz fromChromaticity(const Chromaticity& xy)
{
    // Normalises to Y = 1: x = 0.3127, y = 0.3290 gives X ≈ 0.950 and Z ≈ 1.089.
    return {xy.x / xy.y, 1.0, (1.0 - xy.x - xy.y) / xy.y};
}

using Matrix = std::array<std::array<double, 3>, 3>;

Matrix inverse(const Matrix& m)
{
    // The inverse is the adjugate divided by the determinant, and the determinant is expanded
    // along the first row.
    const double determinant = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                               m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    Matrix result{};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
        {
            // cofactor of (column, row)
            const int r0 = (column + 1) % 3, r1 = (column + 2) % 3;
            const int c0 = (row + 1) % 3, c1 = (row + 2) % 3;
            result[row][column] = (m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0]) / determinant;
        }
    return result;
}

// One lobe of the piecewise Gaussian fit of the CIE 1931 colour-matching functions.
double lobe(double wavelength, double centre, double widthBelow, double widthAbove)
{
    // Using a different width on each side of the centre makes every lobe asymmetric.
    const double t = (wavelength - centre) / (wavelength < centre ? widthBelow : widthAbove);
    return std::exp(-0.5 * t * t);
}

Xyz observer(double nm)
{
    return {1.056 * lobe(nm, 599.8, 37.9, 31.0) + 0.362 * lobe(nm, 442.0, 16.0, 26.7) -
                0.065 * lobe(nm, 501.1, 20.4, 26.2),
            0.821 * lobe(nm, 568.8, 46.9, 40.5) + 0.286 * lobe(nm, 530.9, 16.3, 31.1),
            1.217 * lobe(nm, 437.0, 11.8, 36.0) + 0.681 * lobe(nm, 459.0, 26.0, 13.8)};
}

// Relative power of D50, taken as the black body of its correlated colour temperature.
double illuminant(double nm)
{
    const double metres = nm * 1e-9;
    const double secondRadiationConstant = 1.4388e-2; // m·K
    // Planck's law without its constant factors, at 5003 K. Only relative power matters, because
    // weights() rescales every column afterwards.
    return 1.0 / (std::pow(metres, 5.0) * (std::exp(secondRadiationConstant / (metres * 5003.0)) - 1.0));
}

struct Weights
{
    std::array<Xyz, 36> perBand{};
    Xyz white{};
};

const Weights& weights()
{
    static const Weights table = []
    {
        Weights w;
        Xyz total{};
        for (std::size_t band = 0; band < w.perBand.size(); ++band)
        {
            // Band centres are 380, 390, …, 730 nm, and band k of a Spectrum is read at 380 + 10k
            // nm.
            const double nm = 380.0 + 10.0 * static_cast<double>(band);
            const Xyz cmf = observer(nm);
            for (int k = 0; k < 3; ++k)
            {
                w.perBand[band][k] = illuminant(nm) * cmf[k];
                total[k] += w.perBand[band][k];
            }
        }
        // The black body is a little redder than D50: each column is scaled so that the perfect white
        // reflector gives D50's white point.
        w.white = {96.422, 100.0, 82.521};
        for (auto& band : w.perBand)
            for (int k = 0; k < 3; ++k)
                band[k] *= w.white[k] / total[k];
        return w;
    }();
    return table;
}

double labCurve(double t)
{
    constexpr double delta = 6.0 / 29.0;
    // Cube root above (6/29)³ ≈ 0.008856 and linear below it; the two pieces meet there with equal
    // value and slope.
    return t > delta * delta * delta ? std::cbrt(t) : t / (3.0 * delta * delta) + 4.0 / 29.0;
}

} // namespace

Xyz screenXyz(const ScreenSettings& screen, const Patch& patch)
{
    const Xyz white = fromChromaticity(screen.white);
    const Xyz primaries[3] = {fromChromaticity(screen.red), fromChromaticity(screen.green),
                              fromChromaticity(screen.blue)};
    // The primaries' XYZ become the columns, so m times a per-channel vector gives the XYZ of that
    // mix. The scale is then m⁻¹ times the white.
    Matrix m{};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            m[row][column] = primaries[column][row];
    // Scale each primary so that all three at full drive give the white.
    const Matrix mi = inverse(m);
    Xyz scale{};
    for (int row = 0; row < 3; ++row)
        scale[row] = mi[row][0] * white[0] + mi[row][1] * white[1] + mi[row][2] * white[2];

    Xyz result{};
    for (int channel = 0; channel < 3; ++channel)
    {
        // A value of 128 at gamma 2.2 and gain 1 gives a drive of about 0.22, and 255 gives 1.
        const double drive = std::pow(patch[channel] / 255.0, screen.gamma) * screen.channelGains[channel];
        for (int k = 0; k < 3; ++k)
            result[k] += (screen.whiteLuminance - screen.blackLuminance) * scale[channel] *
                         primaries[channel][k] * drive;
    }
    // Black adds light at the white's chromaticity. With Y = 1 for the white, patch 0,0,0 gives Y
    // = blackLuminance, and full drive at unit gains gives Y = whiteLuminance.
    for (int k = 0; k < 3; ++k)
        result[k] += screen.blackLuminance * white[k];
    return result;
}

Xyz reflectanceXyz(const Spectrum& reflectance)
{
    Xyz result{};
    // A reflectance of 1 in every band sums to referenceWhite().
    for (std::size_t band = 0; band < reflectance.size(); ++band)
        for (int k = 0; k < 3; ++k)
            result[k] += weights().perBand[band][k] * reflectance[band];
    return result;
}

const Xyz& referenceWhite()
{
    return weights().white;
}

Xyz lab(const Xyz& xyz)
{
    const Xyz& white = referenceWhite();
    const double fx = labCurve(xyz[0] / white[0]);
    const double fy = labCurve(xyz[1] / white[1]);
    const double fz = labCurve(xyz[2] / white[2]);
    // A colour proportional to the white gives a* = b* = 0; Y equal to the white's Y gives L* =
    // 100.
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

} // namespace vistra::bench::colour
