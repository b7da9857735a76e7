// Test devices of the soft-material spike, meshed by gmsh:
//   shape 0: a sphere of radius 0.05 at the origin; shape 1: a cube of half-side 0.05.
// Inside an air box of half-extent L. Physical volume 1 is the magnet, 2 the air; surface 10 the box.
// Mesh size h in the magnet, 2h up to 0.1 outside it, growing to hmax at the box.
//   gmsh -3 -format msh2 -setnumber shape 0 -setnumber h 0.01 -setnumber L 1 device.geo -o out.msh
SetFactory("OpenCASCADE");
If (!Exists(shape)) shape = 0; EndIf
If (!Exists(h)) h = 0.01; EndIf
If (!Exists(L)) L = 0.5; EndIf
If (!Exists(hmax)) hmax = L / 5; EndIf

If (shape == 0)
  Sphere(1) = {0, 0, 0, 0.05};
Else
  Box(1) = {-0.05, -0.05, -0.05, 0.1, 0.1, 0.1};
EndIf
Box(2) = {-L, -L, -L, 2 * L, 2 * L, 2 * L};
v() = BooleanFragments{ Volume{2}; Delete; }{ Volume{1}; Delete; };

e = 1e-6;
magnet() = Volume In BoundingBox{-0.05 - e, -0.05 - e, -0.05 - e, 0.05 + e, 0.05 + e, 0.05 + e};
air() = v();
air() -= magnet();
Physical Volume(1) = {magnet()};
Physical Volume(2) = {air()};
box() = Surface In BoundingBox{-L - e, -L - e, -L - e, L + e, L + e, L + e};
inner() = Surface In BoundingBox{-0.05 - e, -0.05 - e, -0.05 - e, 0.05 + e, 0.05 + e, 0.05 + e};
box() -= inner();
Physical Surface(10) = {box()};

Field[1] = Distance;
Field[1].SurfacesList = {inner()};
Field[2] = Threshold;
Field[2].InField = 1;
Field[2].SizeMin = h;
Field[2].SizeMax = hmax;
Field[2].DistMin = 0.01;
Field[2].DistMax = 0.6 * L;
Field[3] = Box;
Field[3].VIn = h;
Field[3].VOut = hmax;
Field[3].XMin = -0.05; Field[3].XMax = 0.05;
Field[3].YMin = -0.05; Field[3].YMax = 0.05;
Field[3].ZMin = -0.05; Field[3].ZMax = 0.05;
// Size 2h up to 0.1 from the magnet, where the field outside is probed.
Field[5] = Threshold;
Field[5].InField = 1;
Field[5].SizeMin = 2 * h;
Field[5].SizeMax = hmax;
Field[5].DistMin = 0.1;
Field[5].DistMax = 0.6 * L;
Field[4] = Min;
Field[4].FieldsList = {2, 3, 5};
Background Field = 4;
Mesh.MeshSizeExtendFromBoundary = 0;
Mesh.MeshSizeFromPoints = 0;
Mesh.MeshSizeFromCurvature = 0;
Mesh.Algorithm3D = 1;
Mesh.Optimize = 1;
