// The current bar for gmsh: the block |x|, |y| < 0.05, |z| < 0.3 (physical volume 1) in the cubic air box
// of half-side 0.5 (physical volume 2, its faces physical surface 10), as bench_fem's bar-current device.
// Element size h at the bar's faces, growing by g per unit distance from them (inside the bar as well) up
// to hmax: size = min(h + g d, hmax), the law of Fluxwise's MESH_GRADING [h, 1 + g, 0].
//   gmsh -3 -nt 1 -format msh2 -setnumber h 0.01 -setnumber g 0.3 bar.geo -o bar.msh
SetFactory("OpenCASCADE");
If (!Exists(h)) h = 0.01; EndIf
If (!Exists(g)) g = 0.3; EndIf
If (!Exists(hmax)) hmax = 0.1; EndIf
a = 0.05; c = 0.3; B = 0.5;
Box(1) = {-a, -a, -c, 2 * a, 2 * a, 2 * c};
Box(2) = {-B, -B, -B, 2 * B, 2 * B, 2 * B};
v() = BooleanFragments{ Volume{2}; Delete; }{ Volume{1}; Delete; };

e = 1e-6;
bar() = Volume In BoundingBox{-a - e, -a - e, -c - e, a + e, a + e, c + e};
air() = v();
air() -= bar();
Physical Volume(1) = {bar()};
Physical Volume(2) = {air()};
faces() = Surface In BoundingBox{-a - e, -a - e, -c - e, a + e, a + e, c + e};
box() = Surface In BoundingBox{-B - e, -B - e, -B - e, B + e, B + e, B + e};
box() -= faces();
Physical Surface(10) = {box()};

Field[1] = Distance;
Field[1].SurfacesList = {faces()};
Field[2] = MathEval;
Field[2].F = Sprintf("Min(%g + %g * F1, %g)", h, g, hmax);
Background Field = 2;
Mesh.MeshSizeExtendFromBoundary = 0;
Mesh.MeshSizeFromPoints = 0;
Mesh.MeshSizeFromCurvature = 0;
Mesh.Algorithm3D = 1;
Mesh.Optimize = 1;
