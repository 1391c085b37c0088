<?xml version="1.0" encoding="UTF-8"?>
<profile version="1.0">
 <page type="1">
  <label>Page</label>
  <category type="1">
   <id>C</id>
   <label>C rows</label>
   <help>About C</help>
   <flags type="1">
    <id>F</id>
    <label>F caption</label>
    <help>F help</help>
    <default>A, B</default>
    <value>A=0x00000001|B=0x00000002</value>
   </flags>
  </category>
 </page>
</profile>
