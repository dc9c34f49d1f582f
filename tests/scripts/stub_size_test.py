#!/usr/bin/env python3
"""scripts/stub-size.py on a small map in the linker's own layout: names
that wrap onto the next line, padding, sections that never reach the image,
and objects of our libraries, of the C++ library and of the unwinder."""
import io
import pathlib
import runpy
import types
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
stubsize = types.SimpleNamespace(**runpy.run_path(str(ROOT / "scripts" / "stub-size.py"), run_name="stubsize"))

GCC = "/usr/lib/gcc/i686-w64-mingw32/12-win32"
MAP = f"""Archive member included to satisfy reference by file (symbol)

Discarded input sections

 .text$_ZN4wren6unusedEv
                0x00000000       0x40 codec/libcodec.a(chunkcodec.cpp.obj)

Linker script and memory map

LOAD setup/CMakeFiles/wrenlow.dir/main.cpp.obj
                0x00400000                        __image_base__ = 0x400000

.text           0x00401000      0x600
 *(.text)
 .text          0x00401000      0x100 setup/CMakeFiles/wrenlow.dir/main.cpp.obj
                0x00401000                _WinMain@16
 .text$_ZN4wren11decodechunkEPKhjPh
                0x00401100      0x200 codec/libcodec.a(chunkcodec.cpp.obj)
                0x00401100                wren::decodechunk
 *fill*         0x00401300       0x10 
 .text$_ZNSt7__cxx1112basic_stringIwSt11char_traitsIwESaIwEE9_M_createERjj
                0x00401310       0x80 mainunit/libmainunit.a(pages.cpp.obj)
 .text          0x00401390      0x170 {GCC}/libgcc_eh.a(unwind-dw2.o)
                0x00401390                __Unwind_RaiseException
 .text          0x00401500       0x20 {GCC}/libstdc++.a(eh_throw.o)

.rdata          0x00402000      0x200
 .rdata         0x00402000       0x30 codec/libcodec.a(chunktables.cpp.obj)
 .gcc_except_table$_ZN4wren5pages4showEv
                0x00402030       0x18 mainunit/libmainunit.a(pages.cpp.obj)

.eh_frame
                0x00403000      0x200
 .eh_frame      0x00403000       0x40 mainunit/libmainunit.a(pages.cpp.obj)
 .eh_frame      0x00403040       0x38 {GCC}/libgcc_eh.a(unwind-dw2.o)

.idata          0x00404000      0x200
 .idata$5       0x00404000        0x4 {GCC}/../../../../i686-w64-mingw32/lib/../lib/libkernel32.a(d000012.o)

.rsrc           0x00405000      0x200
 .rsrc          0x00405000       0x64 setup/CMakeFiles/wrenlow.dir/wrenlow.rc.res

.reloc          0x00406000      0x200
 .reloc         0x00406000       0x20 dll stuff

.debug_info     0x00000000     0x5000
 .debug_info    0x00000000     0x5000 setup/CMakeFiles/wrenlow.dir/main.cpp.obj
OUTPUT(setup/wrenlow.exe pei-i386)
"""


class StubSize(unittest.TestCase):
    def setUp(self):
        self.outputs, self.pieces = stubsize.parse(io.StringIO(MAP))

    def bytesof(self, library, kind):
        return sum(p.size for p in self.pieces if p.library == library and p.kind == kind)

    def test_image_sections_only(self):
        self.assertEqual(self.outputs, [(".text", 0x600), (".rdata", 0x200), (".eh_frame", 0x200),
                                        (".idata", 0x200), (".rsrc", 0x200), (".reloc", 0x200)])

    def test_pieces_by_library_and_kind(self):
        cases = [
            ("setup", "code", 0x100),
            ("codec", "code", 0x200),  # the discarded function is not counted
            ("codec", "read-only data", 0x30),
            ("mainunit", "code", 0x80),  # a wrapped name
            ("mainunit", "exception tables", 0x18 + 0x40),
            ("libgcc (unwinder, helpers)", "code", 0x170),
            ("libgcc (unwinder, helpers)", "exception tables", 0x38),
            ("libstdc++", "code", 0x20),
            ("Windows import libraries", "imports", 4),
            ("setup", "resources", 0x64),
            ("linker", "relocations", 0x20),
            ("padding", "other", 0x10),
        ]
        for library, kind, size in cases:
            with self.subTest(library=library, kind=kind):
                self.assertEqual(self.bytesof(library, kind), size)
        self.assertEqual(sum(p.size for p in self.pieces), sum(size for _, _, size in cases))

    def test_report_names_exception_costs_and_templates(self):
        out = io.StringIO()
        stubsize.report(self.outputs, self.pieces, 5, out)
        text = out.getvalue()
        tables = (0x18 + 0x40 + 0x38) / 1024
        machinery = (0x170 + 0x20) / 1024
        self.assertIn(f"Exception handling: {tables:.1f} KiB of exception tables", text)
        self.assertIn(f"+ {machinery:.1f} KiB unwinder", text)
        self.assertIn(f"+ {0x80 / 1024:.1f} KiB of its templates", text)
        self.assertIn("| codec | 0.5 | 0.0 |", text)

    def test_not_a_map(self):
        with self.assertRaises(ValueError):
            stubsize.parse(io.StringIO("hello\n"))


if __name__ == "__main__":
    unittest.main()
