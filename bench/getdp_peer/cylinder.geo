// The cylinder magnet for gmsh: radius 0.05, length 0.1, centred at the origin along z (physical volume
// 1), in the cubic air box of half-side 1 (physical volume 2, its faces physical surface 10). The element
// size is h at the magnet's faces and grows by g per unit distance from them (inside the magnet as well),
// up to hmax: size = min(h + g d, hmax), the law of Fluxwise's MESH_GRADING [h, 1 + g, 0].
//   gmsh -3 -nt 1 -format msh2 -setnumber h 0.004 -setnumber g 0.3 cylinder.geo -o cylinder.msh
SetFactory("OpenCASCADE");
If (!Exists(h)) h = 0.005; EndIf
If (!Exists(g)) g = 0.3; EndIf
If (!Exists(hmax)) hmax = 0.2; EndIf
R = 0.05; Lh = 0.05; B = 1;
Cylinder(1) = {0, 0, -Lh, 0, 0, 2 * Lh, R};
Box(2) = {-B, -B, -B, 2 * B, 2 * B, 2 * B};
v() = BooleanFragments{ Volume{2}; Delete; }{ Volume{1}; Delete; };

e = 1e-6;
magnet() = Volume In BoundingBox{-R - e, -R - e, -Lh - e, R + e, R + e, Lh + e};
air() = v();
air() -= magnet();
Physical Volume(1) = {magnet()};
Physical Volume(2) = {air()};
faces() = Surface In BoundingBox{-R - e, -R - e, -Lh - e, R + e, R + e, Lh + e};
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
