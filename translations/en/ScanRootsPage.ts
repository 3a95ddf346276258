<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en">
<context>
    <name>ScanRootsPage</name>
    <message numerus="yes">
        <source>%n matches in {scope} - {size}</source>
        <translation>
            <numerusform>%n match in {scope} - {size}</numerusform>
            <numerusform>%n matches in {scope} - {size}</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n runs</source>
        <translation>
            <numerusform>%n run</numerusform>
            <numerusform>%n runs</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n FITS files seen</source>
        <translation>
            <numerusform>%n FITS file seen</numerusform>
            <numerusform>%n FITS files seen</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n locations</source>
        <translation>
            <numerusform>%n location</numerusform>
            <numerusform>%n locations</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n sources</source>
        <translation>
            <numerusform>%n source</numerusform>
            <numerusform>%n sources</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>• {frames}, including %n assessed frames</source>
        <translation>
            <numerusform>• {frames}, including %n assessed frame</numerusform>
            <numerusform>• {frames}, including %n assessed frames</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>• %n processing-output entries</source>
        <translation>
            <numerusform>• %n processing-output entry</numerusform>
            <numerusform>• %n processing-output entries</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>• %n sessions that would otherwise be empty</source>
        <translation>
            <numerusform>• %n session that would otherwise be empty</numerusform>
            <numerusform>• %n sessions that would otherwise be empty</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>• {projects} and %n target aliases that would otherwise be empty</source>
        <translation>
            <numerusform>• {projects} and %n target alias that would otherwise be empty</numerusform>
            <numerusform>• {projects} and %n target aliases that would otherwise be empty</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>This includes %n shared dark or bias frames. Their files remain on disk, but other projects may show calibration gaps until they are scanned again.</source>
        <translation>
            <numerusform>This includes %n shared dark or bias frame. Its file remains on disk, but other projects may show calibration gaps until it is scanned again.</numerusform>
            <numerusform>This includes %n shared dark or bias frames. Their files remain on disk, but other projects may show calibration gaps until they are scanned again.</numerusform>
        </translation>
    </message>
</context>
</TS>
