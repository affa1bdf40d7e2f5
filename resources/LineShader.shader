// Line program of the frequency display: the filter curve, the two analyser curves with their
// fills, the audible-range tint, the crosshair and the DC bars, all computed per fragment on one
// quad that covers the plot. The curves come from the data texture, one row per curve, each
// texel a pixel y packed as a 24-bit fixed-point number (see OpenGLPlot.h).
#vertex___
#version 330

in vec2 aPosition;
out vec2 plotPosition;

void main()
{
    // (0, 0) at the plot's top left, (1, 1) at its bottom right.
    plotPosition = vec2 (aPosition.x * 0.5 + 0.5, aPosition.y * 0.5 + 0.5);
    gl_Position = vec4 (aPosition.x, -aPosition.y, 0.0, 1.0);
}
#fragment___
#version 330

in vec2 plotPosition;
out vec4 fragColour;

uniform sampler2D dataTexture;
uniform vec2 resolution;
uniform vec4 dataTexResolution;
uniform vec3 dividePos;
uniform vec4 divideColAbove;
uniform vec4 divideColBelow;
uniform vec4 mainLineColour;
uniform vec2 mainLineThickness;
uniform vec4 fftLineColour;
uniform vec2 fftLineThickness;
uniform vec4 backgroundColour;
uniform vec3 plotMinY;
uniform vec3 plotMaxY;
uniform vec3 plotMinX;
uniform vec3 plotMaxX;
uniform vec4 maskH;
uniform vec4 maskV;
uniform vec3 lineAlpha;
uniform vec3 mousePosAndAlpha;
uniform vec2 dcLevel;

// 0 at e0 and 1 at e1 with a smooth step between; it falls when e0 > e1. GLSL's smoothstep is
// undefined for e0 >= e1, and equal edges do occur (a pad or a fade of 0): they make a step at e0.
float ramp (float e0, float e1, float x)
{
    if (e0 == e1)
        return step (e0, x);
    float t = clamp ((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// Curve `row` at `column` as a normalised y (0 at the top, 1 at the bottom). Columns outside the
// ones in use read the nearest one in use, so the edges of a curve stay where they are.
float columnValue (int column, int row)
{
    ivec2 size = textureSize (dataTexture, 0);
    int last = min (int (dataTexResolution.x), size.x) - 1;
    vec4 texel = texelFetch (dataTexture, ivec2 (clamp (column, 0, last), size.y - 1 - row), 0);
    vec3 bytes = floor (texel.rgb * 255.0 + 0.5);
    return ((bytes.r * 65536.0 + bytes.g * 256.0 + bytes.b) / 512.0 - 200.0) / resolution.y;
}

float curveValue (float x, int row)
{
    float c = x * dataTexResolution.x;
    float left = floor (c);
    float v = columnValue (int (left), row);
    if (c == left)
        return v;
    return mix (v, columnValue (int (left) + 1, row), c - left);
}

float segmentDistanceSquared (vec2 p, vec2 a, vec2 b)
{
    vec2 ab = b - a;
    float lengthSquared = dot (ab, ab);
    float t = lengthSquared > 0.0 ? clamp (dot (p - a, ab) / lengthSquared, 0.0, 1.0) : 0.0;
    vec2 d = p - (a + ab * t);
    return dot (d, d);
}

// Distance from P to the polyline of curve `row` around P's column, in units of the plot height
// (x scaled by the aspect ratio). Far from all four neighbouring points it gives up early.
float curveDistance (vec2 P, int row, float thickness)
{
    if (lineAlpha[row] == 0.0)
        return 0.0;

    float columns = dataTexResolution.x;
    float aspect = resolution.y / resolution.x;
    float unit = thickness / resolution.y * 1.5;
    float c = P.x * columns;
    float iL = floor (c);
    float iR = ceil (c);
    if (iR == iL)
        iR = iL + 1.0;

    float yLL = columnValue (int (iL) - 1, row);
    float yL = columnValue (int (iL), row);
    float yR = columnValue (int (iR), row);
    float yRR = columnValue (int (iR) + 1, row);

    float threshold = 10.0 * unit;
    if (P.y > max (max (yLL, yL), max (yR, yRR)) + threshold || P.y < min (min (yLL, yL), min (yR, yRR)) - threshold)
        return threshold;

    float xLL = (iL - 1.0) / columns / aspect;
    float xL = iL / columns / aspect;
    float xR = iR / columns / aspect;
    float xRR = (iR + 1.0) / columns / aspect;
    vec2 p = vec2 (P.x / aspect, P.y);

    float d = segmentDistanceSquared (p, vec2 (xL, yL), vec2 (xR, yR));
    d = min (d, segmentDistanceSquared (p, vec2 (xLL, yLL), vec2 (xL, yL)));
    d = min (d, segmentDistanceSquared (p, vec2 (xRR, yRR), vec2 (xR, yR)));
    return sqrt (d);
}

float curveLine (vec2 P, int row, float thickness)
{
    return 1.0 - ramp (0.0, thickness / resolution.y * 1.5, curveDistance (P, row, thickness));
}

void main()
{
    vec2 P = plotPosition;
    vec2 p = P * resolution;
    vec2 mouse = mousePosAndAlpha.xy;
    float crossAlpha = mousePosAndAlpha.z;
    float T = fftLineThickness.x;
    float T0 = mainLineThickness.x;

    // Crosshair: a column faded out upwards over the plot's height, a row faded out to the right
    // over a quarter of its width, both dimmed near the mouse.
    float column = abs (floor (p.x) - mouse.x) <= 0.5 ? 1.0 : 0.0;
    column *= 1.0 - ramp (0.5, resolution.y, mouse.y - floor (p.y));
    float row = abs (floor (p.y) - mouse.y) <= 0.5 ? 1.0 : 0.0;
    row *= 1.0 - ramp (0.5, resolution.x / 4.0, floor (p.x) - mouse.x);
    float g = 200.0 - 200.0 * crossAlpha;
    float crosshair = max (column, row) * (0.4 + 0.6 * ramp (5.0 * T + g, 30.0 * T + g, length (mouse - p)));

    // Beyond the upper and below the lower audible limit the curves take the tint colours.
    float aboveLimit = dividePos.y / resolution.x;
    float beyond = ramp (0.9 * aboveLimit, 1.2 * aboveLimit, P.x);
    float belowLimit = max (0.0, dividePos.x) / resolution.x;
    float below = 1.0 - ramp (0.8 * belowLimit, 1.2 * belowLimit, P.x);

    float edge = (1.0 - ramp (1.0, 4.0, p.x)) + (1.0 - ramp (1.0, 4.0, resolution.x - p.x));

    float maskX = ramp (maskH.x, maskH.z, p.x) * (1.0 - ramp (maskH.w, maskH.y, p.x));
    float maskY = ramp (maskV.x, maskV.z, p.y) * (1.0 - ramp (maskV.w, maskV.y, p.y));
    float inMask = 0.1 + 0.9 * maskX * maskY;
    float outside = 1.0 - inMask;

    vec4 result = vec4 (0.0);
    vec4 F = fftLineColour;
    bool haveCurves = dataTexResolution.x >= 1.0;

    // The curves end at the bottom of their area, the display's lowest level: below it (the
    // editor's knob panel lies over that part) a curve falling out of range, and the fill under
    // it, would run on to the display's bottom edge, however faint the vignette leaves them.
    bool aboveBottom = p.y < maskV.y;

    bool inAnalyserColumns = (p.x >= plotMinX[1] && p.x <= plotMaxX[1]) || (p.x >= plotMinX[2] && p.x <= plotMaxX[2]);
    if (haveCurves && aboveBottom && p.y > min (plotMinY[1], plotMinY[2]) && inAnalyserColumns)
    {
        float v1 = curveValue (P.x, 1);
        float under1 = step (0.0, P.y - v1);
        float on1 = curveLine (P, 1, 1.5 * T);
        float fade1 = 0.12 / max ((0.05 + P.y - v1) * 2.0, 0.01);
        float alpha1 = max (under1 * lineAlpha[1] * 0.5 * (0.18 + fade1 * fade1), on1 * lineAlpha[1] * 0.8);

        float v2 = curveValue (P.x, 2);
        float under2 = step (0.0, P.y - v2);
        float on2 = curveLine (P, 2, 1.5 * T);
        float fade2 = 0.12 / max ((0.05 + P.y - v2) * 2.0, 0.01);
        float alpha2 = max (under2 * lineAlpha[2] * 0.5 * (0.18 + fade2 * fade2), on2 * lineAlpha[2] * 0.8);

        F = mix (fftLineColour, vec4 (divideColAbove.rgb, fftLineColour.a), beyond);
        F.rgb = mix (F.rgb, divideColBelow.rgb, below);
        F.a = fftLineColour.a;
        F.rgb += 0.3 * max (beyond, below);

        result = mix (backgroundColour, F, alpha1);
        result = max (result, F * alpha2);
    }

    if (haveCurves && aboveBottom && p.y > plotMinY[0] && p.y < plotMaxY[0] && p.x >= plotMinX[0] && p.x <= plotMaxX[0])
    {
        float d = curveDistance (P, 0, T0);
        float u = T0 / resolution.y * 2.0;
        float core = 1.0 - ramp (0.0, u, d);
        float glow = pow (1.0 - ramp (0.0, 4.0 * u, d), 1.5) * (0.4 + 0.6 * outside);
        vec4 L = mix (mainLineColour, vec4 (divideColAbove.rgb, mainLineColour.a), beyond);
        L.rgb = mix (L.rgb, divideColBelow.rgb, below);
        L.a = mainLineColour.a;
        result = mix (result, L, max (core, glow) * lineAlpha[0]);
    }

    result *= max (1.0 - edge, 0.0);

    result.rgb = mix (result.rgb, vec3 (0.9), crosshair * crossAlpha);
    result.a = max (crosshair * crossAlpha * 0.8, result.a);

    result.a *= inMask;

    // DC bars: a bright line at the level and a 30 % strip below it, fading to 30 % of that
    // below the DC reference level.
    if (p.x < 12.0 * T)
    {
        float strength = 0.3 + 0.7 * ramp (-20.0 * T, 20.0 * T, dividePos.z - p.y);
        for (int k = 0; k < 2; ++k)
        {
            float b = p.y > dcLevel[k] - 1.0 ? 0.3 : 0.0;
            b = max (b, 1.0 - ramp (0.0, 3.0 * T, abs (p.y - dcLevel[k]))) * lineAlpha[k + 1] * strength;
            result.rgb = mix (result.rgb, F.rgb, b);
            result.a = max (b, result.a);
        }
    }

    // Dither against banding; the colour stays at or above 0 so the power is defined.
    float n = fract (sin (dot (p, vec2 (12.9898, 78.233))) * 43758.5453);
    float dither = mix (-0.5 / 255.0, 0.5 / 255.0, n);
    fragColour = vec4 (pow (max (result.rgb + dither, vec3 (0.0)), vec3 (1.0 / 2.2)), result.a);
}
