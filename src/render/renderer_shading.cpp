// Pixel shading: clouds and the day/ambient/night mix.
#include "render/renderer_shading_inline.h"

using namespace render::shading;

// Lays the clouds over day[] and night[] where every cloud channel passes the
// filter. A light value that is not a number counts as night (l <= 0).
void Renderer::mixClouds(double lon, double row, double light, int day[3], int night[3]) const
{
    int cloud[3];
    cloudMap.sampleLinear(lon, row, &cloud[0], &cloud[1], &cloud[2]);
    coverWithClouds(cloud, light, day, night);
}

void Renderer::coverWithClouds(const int cloud[3], double light, int day[3], int night[3]) const
{
    if (cloud[0] <= cloudFilter || cloud[1] <= cloudFilter || cloud[2] <= cloudFilter)
        return;
    if (light > 0 || !nightMapLoaded) {
        for (int i = 0; i < 3; ++i)
            day[i] = day[i] < cloud[i]
                         ? static_cast<int>(day[i] + (cloud[i] - day[i]) / kDayCloudDivisor[i])
                         : cloud[i];
    }
    if (nightMapLoaded) {
        const double ambient[3] = {ambientRed, ambientGreen, ambientBlue};
        for (int i = 0; i < 3; ++i)
            night[i] = nightCloudChannel(night[i], cloud[i] / kNightCloudDimming, ambient[i]);
    }
}

QRgb Renderer::getPixelColor(double lon, double row, double light) const
{
    return shade(lon, row, light);
}
