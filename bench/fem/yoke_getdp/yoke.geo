// The yoke example (examples/yoke_magnet.txt) for gmsh: the magnet (physical volume 1), the C-shaped iron
// (2) and the air (3) in an air box of half-extent 0.15 m (surface 10). Element size h in and around the
// gap, 3h (at most 3 mm) in and at the magnet and the iron, growing to 0.03 at the box.
//   gmsh -3 -format msh2 -setnumber h 0.0005 yoke.geo -o yoke.msh
SetFactory("OpenCASCADE");
If (!Exists(h)) h = 0.001; EndIf
L = 0.15;
Box(1) = {-0.035, -0.01, -0.01, 0.01, 0.02, 0.02};      // magnet
Box(2) = {-0.035, -0.01, 0.01, 0.04, 0.02, 0.01};       // top: corner, arm, cap
Box(3) = {-0.005, -0.01, 0.0025, 0.01, 0.02, 0.0075};   // top pole
Box(4) = {-0.035, -0.01, -0.02, 0.04, 0.02, 0.01};      // bottom: corner, arm, cap
Box(5) = {-0.005, -0.01, -0.01, 0.01, 0.02, 0.0075};    // bottom pole
Box(6) = {-L, -L, -L, 2 * L, 2 * L, 2 * L};
v() = BooleanFragments{ Volume{6}; Delete; }{ Volume{1:5}; Delete; };

e = 1e-6;
magnet() = Volume In BoundingBox{-0.035 - e, -0.01 - e, -0.01 - e, -0.025 + e, 0.01 + e, 0.01 + e};
top() = Volume In BoundingBox{-0.035 - e, -0.01 - e, 0.0025 - e, 0.005 + e, 0.01 + e, 0.02 + e};
bottom() = Volume In BoundingBox{-0.035 - e, -0.01 - e, -0.02 - e, 0.005 + e, 0.01 + e, -0.0025 + e};
air() = v();
air() -= magnet();
air() -= top();
air() -= bottom();
Physical Volume(1) = {magnet()};
Physical Volume(2) = {top(), bottom()};
Physical Volume(3) = {air()};
device() = Surface In BoundingBox{-0.035 - e, -0.01 - e, -0.02 - e, 0.005 + e, 0.01 + e, 0.02 + e};
box() = Surface In BoundingBox{-L - e, -L - e, -L - e, L + e, L + e, L + e};
box() -= device();
Physical Surface(10) = {box()};

hd = 3 * h;
If (hd > 0.003) hd = 0.003; EndIf
Field[1] = Distance;
Field[1].SurfacesList = {device()};
Field[2] = Threshold;
Field[2].InField = 1;
Field[2].SizeMin = hd;
Field[2].SizeMax = 0.03;
Field[2].DistMin = 0.002;
Field[2].DistMax = 0.12;
Field[3] = Box;
Field[3].VIn = hd;
Field[3].VOut = 0.03;
Field[3].XMin = -0.035; Field[3].XMax = 0.005;
Field[3].YMin = -0.01; Field[3].YMax = 0.01;
Field[3].ZMin = -0.02; Field[3].ZMax = 0.02;
// The gap and 3 mm around it (the fringe field probed along x up to 10 mm).
Field[4] = Box;
Field[4].VIn = h;
Field[4].VOut = 0.03;
Field[4].XMin = -0.008; Field[4].XMax = 0.011;
Field[4].YMin = -0.013; Field[4].YMax = 0.013;
Field[4].ZMin = -0.0055; Field[4].ZMax = 0.0055;
Field[4].Thickness = 0.006;
Field[5] = Min;
Field[5].FieldsList = {2, 3, 4};
Background Field = 5;
Mesh.MeshSizeExtendFromBoundary = 0;
Mesh.MeshSizeFromPoints = 0;
Mesh.MeshSizeFromCurvature = 0;
Mesh.Algorithm3D = 1;
Mesh.Optimize = 1;
