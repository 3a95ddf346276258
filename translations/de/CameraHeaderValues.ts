<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>CameraHeaderValues</name>
    <message>
        <source>{width} × {height} px</source>
        <translation>{width} × {height} px</translation>
    </message>
    <message>
        <source>Resolution (NAXIS1/2)</source>
        <translation>Auflösung (NAXIS1/2)</translation>
    </message>
    <message>
        <source>{size} µm</source>
        <translation>{size} µm</translation>
    </message>
    <message>
        <source>Pixel size (XPIXSZ)</source>
        <translation>Pixelgröße (XPIXSZ)</translation>
    </message>
    <message>
        <source>{x} × {y}</source>
        <translation>{x} × {y}</translation>
    </message>
    <message>
        <source>Binning (XBINNING/YBINNING)</source>
        <translation>Binning (XBINNING/YBINNING)</translation>
    </message>
    <message>
        <source>Bayer pattern (BAYERPAT)</source>
        <translation>Bayer-Muster (BAYERPAT)</translation>
    </message>
    <message>
        <source>Readout mode (READMODE)</source>
        <translation>Auslesemodus (READMODE)</translation>
    </message>
</context>
</TS>
