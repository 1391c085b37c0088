<?xml version="1.0" encoding="UTF-8"?>
<profile version="1.0">
 <page type="1">
  <label>Page</label>
  <category type="1">
   <id>C</id>
   <label>C rows</label>
   <help>About C</help>
   <flags type="2">
    <id>F</id>
    <label>F caption</label>
    <help>F help</help>
    <default>A, B, Zero</default>
    <value>A=0x00000001|B=0x00000002|Zero=00000000</value>
   </flags>
   <combobox type="1">
    <id>Combo</id>
    <label>Combo caption</label>
    <help>Combo help</help>
    <default>typed &amp; &lt;free&gt;</default>
    <value>x=1|y=2</value>
   </combobox>
   <int type="1">
    <id>N</id>
    <label>N caption</label>
    <help>N help</help>
    <default>-12</default>
    <value>-12</value>
   </int>
   <color type="1">
    <id>Col</id>
    <label>Col caption</label>
    <help>Col help</help>
    <default>(255,0,16)</default>
    <value>(255,0,16)</value>
   </color>
   <textbox type="1">
    <id>Long</id>
    <label>Long caption</label>
    <help>Long help</help>
    <default>a
b</default>
    <value>a
b</value>
   </textbox>
   <string type="1">
    <id>S</id>
    <label>S caption</label>
    <help>S help</help>
    <default>plain</default>
    <value>plain</value>
   </string>
   <dir type="1">
    <id>D</id>
    <label>D caption</label>
    <help>D help</help>
    <default>/out</default>
    <value>/out</value>
   </dir>
   <checkbox type="0">
    <id>Off</id>
    <label>Off caption</label>
    <help>Off help</help>
    <default>False</default>
    <value>False</value>
   </checkbox>
   <int type="1">
    <id>Bare</id>
    <label></label>
    <help></help>
    <default>0</default>
    <value>0</value>
   </int>
  </category>
 </page>
</profile>
