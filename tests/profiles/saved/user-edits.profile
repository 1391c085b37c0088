<?xml version="1.0" encoding="UTF-8"?>
<profile version="1.0">
 <page type="1">
  <label>Page</label>
  <category type="1">
   <id>C</id>
   <label>C rows</label>
   <help>About C</help>
   <int type="1">
    <id>N</id>
    <label>N caption</label>
    <help>N help</help>
    <default>99</default>
    <value>99</value>
   </int>
   <string type="1">
    <id>S</id>
    <label>S caption</label>
    <help>S help</help>
    <default>newtext</default>
    <value>newtext</value>
   </string>
  </category>
 </page>
</profile>
