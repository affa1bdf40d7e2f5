// Ruler program of the frequency display: the grid lines, faded out towards the plot's edges.
#vertex___
#version 330

in vec2 aPosition;
uniform vec2 resolution;
uniform vec2 position;
out vec2 gridPosition;

void main()
{
    vec2 q = floor (aPosition * resolution + 0.5) / resolution;
    gridPosition = q;
    float x = ((q.x + position.x) / resolution.x) * 2.0 - 1.0;
    float y = ((q.y + position.y + 1.0) / resolution.y) * 2.0 - 1.0;
    gl_Position = vec4 (x, -y, 0.0, 1.0);
}
#fragment___
#version 330

in vec2 gridPosition;
out vec4 fragColour;

uniform vec4 lineColour;
uniform vec4 maskH;
uniform vec4 maskV;

// 0 at e0 and 1 at e1 with a smooth step between; equal edges (a fade of 0) make a step at e0.
float ramp (float e0, float e1, float x)
{
    if (e0 == e1)
        return step (e0, x);
    float t = clamp ((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

void main()
{
    float alpha = lineColour.a
                * ramp (maskH.x, maskH.z, gridPosition.x) * (1.0 - ramp (maskH.w, maskH.y, gridPosition.x))
                * ramp (maskV.x, maskV.z, gridPosition.y) * (1.0 - ramp (maskV.w, maskV.y, gridPosition.y));
    fragColour = vec4 (lineColour.rgb, alpha);
}
